// Widgets several pages share: the program's push button, the Insights stat tile and the
// project-and-task picker used for filing time.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "db/projects.h"
#include "theme/palette.h"

namespace qm {

// What the toolkit reports for an area that senses clicks, plus where the area is.
struct ButtonResponse {
    bool clicked = false;
    bool hovered = false;
    bool held = false;  // the primary button went down on the area and is still down
    ImVec2 min{0, 0};
    ImVec2 max{0, 0};
};

struct ButtonFace {
    theme::Rgba fill;
    theme::Rgba outline;
    theme::Rgba label;
    bool pressed = false;
    bool hovered = false;
};

// One filled or outlined rounded rectangle, or a straight line (from min to max), of a button body.
struct ButtonShape {
    enum class Kind { Fill, Outline, Line } kind = Kind::Fill;
    ImVec2 min{0, 0};
    ImVec2 max{0, 0};
    float radius = 0;
    float width = 0;  // stroke width of outlines and lines
    theme::Rgba colour;
};

// Height of an app_button with any one-line label, so items beside buttons can line up with them.
inline constexpr float kButtonHeight = 31.0f;
// The size app_button takes for the label: its text (13.5 points) 30 points wider, at least
// kButtonHeight high.
ImVec2 app_button_size(std::string_view label);
// A push button of app_button_size showing its label whole, "##" included. Its id is the label
// under the ids pushed around it: buttons with the same caption, or with a caption from user text,
// each sit under an id of their own pushed by the caller.
ButtonResponse app_button(std::string_view label);
// Body colours for the current Palette.
ButtonFace button_face(const ButtonResponse& response);
// The body of a button in r: shadow, face, top highlight, bottom shade and outline, in paint order.
std::vector<ButtonShape> button_shapes(ImVec2 min, ImVec2 max, const ButtonFace& face, bool dark);
// Paints the body (not the label) for the current Palette.
void button_shadow(ImDrawList* draw, ImVec2 min, ImVec2 max, const ButtonFace& face);

// The toolkit strokes every control's outline in its one border colour (`line`) and fills text
// fields, check boxes and drop-downs from its one frame colour (`bg`, the text fields' own); these
// give hovered controls, check boxes and drop-downs the colours of their state.
// Outlines the framed control just drawn (a text field, slider or colour button) in `text_faint`
// while the pointer is over it and it is neither held nor being edited.
void hover_outline();
// The toolkit's check box, its box filled `control` and outlined `text_faint` while hovered.
bool check_box(const char* label, bool* value);
// The toolkit's drop-down, filled `control` and outlined `text_faint` while hovered; when it
// returns true the list is open and end_combo closes it.
bool begin_combo(const char* id, const char* preview);
void end_combo();
// The toolkit's selectable under the id given, showing text exactly as given (the toolkit would
// hide anything after "##"). Its label is painted here, so while it is pressed onto the accent
// fill the label takes text_on_accent.
bool selectable_text(const char* id, std::string_view text, bool selected, ImVec2 size = ImVec2(0, 0));

// A 168 x 74 tile with a caption and a figure.
void stat_tile(std::string_view caption, std::string_view value, theme::Rgba value_colour);

// The picked project as found in the list and the picked task as found among its tasks; null
// when the id is absent or names nothing there (for instance after a delete).
struct PickerView {
    const db::Project* project = nullptr;
    const db::Task* task = nullptr;
};
PickerView picker_view(const std::vector<db::Project>& projects, std::optional<int64_t> picked_project,
                       std::optional<int64_t> picked_task);

// Choosing a project (or "No project" as absent) always clears the task.
void pick_project(std::optional<int64_t>& picked_project, std::optional<int64_t>& picked_task,
                  std::optional<int64_t> project_id);

// The project and task to write when filing time: a pick that no longer names a project of the
// list, or a task of that project, is written as none rather than as a dangling id.
struct Filing {
    std::optional<int64_t> project;
    std::optional<int64_t> task;
};
Filing picked_filing(const std::vector<db::Project>& projects, std::optional<int64_t> picked_project,
                     std::optional<int64_t> picked_task);

// The project drop-down "proj-<stem>" and, when the picked project has tasks, the task drop-down
// "task-<stem>", laid out one after the other in the caller's row.
void project_picker(std::optional<int64_t>& picked_project, std::optional<int64_t>& picked_task,
                    const std::vector<db::Project>& projects, std::string_view stem);

}  // namespace qm

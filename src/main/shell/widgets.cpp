/*
 * Draws the shell's own controls over the toolkit's widgets: hover outlines, check boxes,
 * drop-downs whose face shows the whole text, selectables with hand-painted labels, the app
 * button, stat tiles and the project and task picker. A button flows from app_button through
 * button_face, which picks colours by state, to button_shapes, which lists layered rectangles and
 * lines that button_shadow paints in order. The picker keeps only ids, and picker_view looks them
 * up in the current project list each time, so an id no longer listed reads as none. Whenever
 * begin_combo returns true it must be followed by end_combo, because its style colour stays pushed
 * across the open list.
 */
#include "main/shell/widgets.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "theme/fonts.h"

namespace qm {

using theme::mix;
using theme::Rgba;
using theme::rgb;
using theme::with_alpha;

namespace {

// Buttons are both measured and painted at this size, so the box and its caption always agree.
constexpr float kButtonTextSize = 13.5f;

constexpr Rgba kBlack = rgb(0, 0, 0);
constexpr Rgba kWhite = rgb(255, 255, 255);

Rgba black_at(uint8_t a) { return with_alpha(kBlack, a); }
Rgba white_at(uint8_t a) { return with_alpha(kWhite, a); }

// The toolkit strokes a rectangle's outline centred half a point inside its edge; moving the path
// in by half the stroke keeps the whole stroke inside the rectangle.
void outline_inside(ImDrawList* draw, ImVec2 min, ImVec2 max, float radius, float width, Rgba colour) {
    // For example, a 1.5-point stroke moves in by 0.25 and a 1-point stroke by 0. The radius
    // shrinks by half the stroke, but never below zero.
    const float inset = width / 2 - 0.5f;
    draw->AddRect(ImVec2(min.x + inset, min.y + inset), ImVec2(max.x - inset, max.y - inset),
                  theme::to_imgui(colour), std::max(radius - width / 2, 0.0f), 0, width);
}

// Over the toolkit's own outline of a frame, in the same place and width.
void paint_hover_outline(ImDrawList* draw, ImVec2 min, ImVec2 max) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // Without a frame border in the style there is no outline to lie over, so hovering adds none.
    if (style.FrameBorderSize <= 0) return;
    draw->AddRect(min, max, ImGui::GetColorU32(theme::to_imgui(theme::palette().text_faint)), style.FrameRounding, 0,
                  style.FrameBorderSize);
}

// While an item is held, the toolkit's active look shows instead, so the hover outline is left
// off.
bool hovered_at_rest() { return ImGui::IsItemHovered() && !ImGui::IsItemActive(); }

}  // namespace

void hover_outline() {
    if (hovered_at_rest()) paint_hover_outline(ImGui::GetWindowDrawList(), ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

bool check_box(const char* label, bool* value) {
    // The control colour is popped right after the box is drawn, and the hover outline then uses
    // its own colour.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, theme::to_imgui(theme::palette().control));
    const bool changed = ImGui::Checkbox(label, value);
    ImGui::PopStyleColor();
    if (hovered_at_rest()) {
        // The box is a square of the frame height at the item's left end; the label is not framed.
        const ImVec2 min = ImGui::GetItemRectMin();
        const float side = ImGui::GetFrameHeight();
        paint_hover_outline(ImGui::GetWindowDrawList(), min, ImVec2(min.x + side, min.y + side));
    }
    return changed;
}

bool begin_combo(const char* id, const char* preview) {
    // Pushed until end_combo when the list opens: the toolkit checks that a popup ends with the
    // style stack it began with.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, theme::to_imgui(theme::palette().control));
    // When the list opens, the pushed colour stays on the stack and end_combo pops it. When it
    // stays closed, the colour is popped here.
    if (ImGui::BeginCombo(id, preview)) return true;
    ImGui::PopStyleColor();
    // The closed combo is the last item submitted, so this is the item the outline is drawn
    // around.
    hover_outline();
    return false;
}

void end_combo() {
    ImGui::EndCombo();
    ImGui::PopStyleColor();
}

namespace {

// A drop-down of the given width whose closed face shows text whole: the toolkit's own preview
// would hide anything after "##". The caller fills the list while this returns true, then ends it
// with end_combo.
bool begin_combo_showing(const std::string& id, const std::string& text, float width) {
    // The face's rectangle is taken before the combo is submitted, because the cursor moves on
    // once it is.
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + width, min.y + ImGui::GetFrameHeight());
    // The face is drawn in the page's window; an open list is a window of its own.
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImGui::SetNextItemWidth(width);
    // An empty preview leaves the face blank, so the text painted below is its only label.
    const bool open = begin_combo(id.c_str(), "");
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    // The text stops before the arrow button, a square of the frame height at the right end. On a
    // very narrow face the edge is held at min.x so the clip rectangle never turns inside out.
    const float text_right = std::max(max.x - ImGui::GetFrameHeight() - padding.x, min.x);
    const std::string shown = theme::one_line(text);
    draw->PushClipRect(min, ImVec2(text_right, max.y), true);
    draw->AddText(ImVec2(min.x + padding.x, min.y + padding.y), ImGui::GetColorU32(ImGuiCol_Text), shown.c_str(),
                  shown.c_str() + shown.size());
    draw->PopClipRect();
    return open;
}

}  // namespace

bool selectable_text(const char* id, std::string_view text, bool selected, ImVec2 size) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // The toolkit's own label is painted fully transparent. The item then gives only its hit box
    // and highlight, and the text is drawn afterwards in a colour chosen here.
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 0));
    const bool clicked = ImGui::Selectable(id, selected, 0, size);
    ImGui::PopStyleColor();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    // The toolkit widens the item by half the item spacing on each side and aligns the label in
    // the box without that margin.
    const ImVec2 label_max(max.x - (style.ItemSpacing.x - std::floor(style.ItemSpacing.x * 0.5f)),
                           max.y - (style.ItemSpacing.y - std::floor(style.ItemSpacing.y * 0.5f)));
    const std::string line = theme::one_line(text);
    const char* begin = line.c_str();
    const char* end = begin + line.size();
    const ImVec2 shown = ImGui::CalcTextSize(begin, end);
    ImVec2 at = pos;
    // An alignment of 0 keeps the label at the cursor. A larger value moves it by that fraction of
    // the free space; for example, 0.5 of 40 free points moves it 20. It never moves left of, or
    // above, the cursor.
    if (style.SelectableTextAlign.x > 0)
        at.x = std::max(pos.x, pos.x + (label_max.x - pos.x - shown.x) * style.SelectableTextAlign.x);
    if (style.SelectableTextAlign.y > 0)
        at.y = std::max(pos.y, pos.y + (label_max.y - pos.y - shown.y) * style.SelectableTextAlign.y);
    // Pressed is when the toolkit fills the entry with the accent.
    const bool pressed = ImGui::IsItemActive() && ImGui::IsItemHovered();
    // While pressed, the label takes the colour meant for text on the accent, so it stays readable
    // on the accent fill.
    const ImU32 colour = pressed ? ImGui::GetColorU32(theme::to_imgui(theme::text_on_accent(theme::palette().accent)))
                                 : ImGui::GetColorU32(ImGuiCol_Text);
    // The text is clipped to the whole item rectangle, so a long label does not spill onto its
    // neighbours.
    const ImVec4 clip(min.x, min.y, max.x, max.y);
    ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), ImGui::GetFontSize(), at, colour, begin, end, 0.0f, &clip);
    return clicked;
}

ImVec2 app_button_size(std::string_view label) {
    const ImVec2 text = theme::text_size(label, kButtonTextSize);
    // A caption measuring 50 by 17 gives a box 80 wide and the larger of 33 and kButtonHeight
    // high. An empty caption still gets a box 30 wide.
    return ImVec2(std::max(text.x + 30, 30.0f), std::max(text.y + 16, kButtonHeight));
}

ButtonResponse app_button(std::string_view label) {
    // The toolkit refuses an empty id; an empty caption still needs one.
    const std::string id = label.empty() ? std::string("##button") : std::string(label);
    const ImVec2 text = theme::text_size(label, kButtonTextSize);

    ButtonResponse response;
    // The invisible button takes the space and the input, and everything visible is painted over
    // its rectangle afterwards.
    response.clicked = ImGui::InvisibleButton(id.c_str(), app_button_size(label));
    response.hovered = ImGui::IsItemHovered();
    response.held = ImGui::IsItemActive();
    response.min = ImGui::GetItemRectMin();
    response.max = ImGui::GetItemRectMax();
    // A button out of view still reports clicks and hover, but painting it is skipped.
    if (!ImGui::IsItemVisible()) return response;

    const ButtonFace face = button_face(response);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    button_shadow(draw, response.min, response.max, face);
    const float cx = (response.min.x + response.max.x) / 2;
    const float cy = (response.min.y + response.max.y) / 2;
    // While pressed, the caption drops one point, along with the missing shadow.
    const ImVec2 at(cx - text.x / 2, cy - text.y / 2 + (face.pressed ? 1.0f : 0.0f));
    theme::paint_text(draw, at, label, kButtonTextSize, face.label);
    return response;
}

ButtonFace button_face(const ButtonResponse& response) {
    const theme::Palette p = theme::palette();
    // At rest, the fill is the control colour tinted 5% toward the accent.
    const Rgba base = mix(p.control, p.accent, 0.05f);
    // On a dark palette the outline is drawn 10% toward the text colour, and on a light one 20%.
    const float d = p.dark ? 0.1f : 0.2f;
    ButtonFace face;
    face.pressed = response.held;
    face.hovered = response.hovered;
    if (face.pressed) {
        // A pressed dark button darkens toward black, and a pressed light one toward the
        // background.
        face.fill = mix(base, p.dark ? kBlack : p.bg, 0.3f);
        face.outline = mix(p.accent, p.text, d);
        face.label = mix(p.text, p.bg, 0.06f);
    } else if (face.hovered) {
        face.fill = mix(base, p.accent, 0.22f);
        face.outline = mix(p.accent, p.text, d);
        face.label = p.text;
    } else {
        face.fill = base;
        face.outline = p.line;
        face.label = mix(p.text, p.bg, 0.06f);
    }
    return face;
}

std::vector<ButtonShape> button_shapes(ImVec2 min, ImVec2 max, const ButtonFace& face, bool dark) {
    using Kind = ButtonShape::Kind;
    std::vector<ButtonShape> shapes;
    shapes.reserve(8);
    // The three shadow layers each sit lower, spread wider and fade. They are left out while
    // pressed, so the button seems to sink.
    if (!face.pressed) {
        shapes.push_back({Kind::Fill, {min.x - 0.6f, min.y + 1.5f}, {max.x + 0.6f, max.y + 1.5f}, 10, 0,
                          black_at(dark ? 60 : 26)});
        shapes.push_back({Kind::Fill, {min.x - 1.2f, min.y + 3}, {max.x + 1.2f, max.y + 3}, 11, 0,
                          black_at(dark ? 34 : 16)});
        const float s = dark ? 5.0f : 5.5f;
        // With s = 5 the radius is floor(12.5) = 12, and with s = 5.5 it is floor(12.75) = 12. The
        // clamp keeps it between 0 and 255.
        const float radius = std::clamp(std::floor(10 + s / 2), 0.0f, 255.0f);
        shapes.push_back({Kind::Fill, {min.x - 0.4f * s, min.y + s}, {max.x + 0.4f * s, max.y + s}, radius, 0,
                          black_at(dark ? 18 : 9)});
    }
    // The face is filled after the shadows so that it covers them. Shapes are painted in list
    // order.
    shapes.push_back({Kind::Fill, min, max, 10, 0, face.fill});
    const uint8_t highlight = face.pressed ? (dark ? 8 : 60) : (dark ? 20 : 150);
    shapes.push_back({Kind::Line, {min.x + 6, min.y + 1}, {max.x - 6, min.y + 1}, 0, 1, white_at(highlight)});
    shapes.push_back({Kind::Line, {min.x + 6, max.y - 1}, {max.x - 6, max.y - 1}, 0, 1, black_at(dark ? 40 : 14)});
    // Hovering thickens the outline to 1.5 points, except while the button is pressed.
    const float outline = face.hovered && !face.pressed ? 1.5f : 1.0f;
    // The outline comes last, so it lies over the fill and both edge lines.
    shapes.push_back({Kind::Outline, min, max, 10, outline, face.outline});
    return shapes;
}

void button_shadow(ImDrawList* draw, ImVec2 min, ImVec2 max, const ButtonFace& face) {
    for (const ButtonShape& shape : button_shapes(min, max, face, theme::palette().dark)) {
        switch (shape.kind) {
            case ButtonShape::Kind::Fill:
                draw->AddRectFilled(shape.min, shape.max, theme::to_imgui(shape.colour), shape.radius);
                break;
            case ButtonShape::Kind::Line:
                draw->AddLine(shape.min, shape.max, theme::to_imgui(shape.colour), shape.width);
                break;
            case ButtonShape::Kind::Outline:
                outline_inside(draw, shape.min, shape.max, shape.radius, shape.width, shape.colour);
                break;
        }
    }
}

void stat_tile(std::string_view caption, std::string_view value, Rgba value_colour) {
    const theme::Palette p = theme::palette();
    // The dummy takes a fixed 168 by 74 space in the layout, and the tile is painted over its
    // rectangle.
    ImGui::Dummy(ImVec2(168, 74));
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(min, max, theme::to_imgui(p.surface), 10);
    outline_inside(draw, min, max, 10, 1, p.line);
    theme::paint_text(draw, ImVec2(min.x + 14, min.y + 13), caption, 11.5f, p.text_faint);
    theme::paint_text(draw, ImVec2(min.x + 14, min.y + 34), value, 21, value_colour);
}

PickerView picker_view(const std::vector<db::Project>& projects, std::optional<int64_t> picked_project,
                       std::optional<int64_t> picked_task) {
    PickerView view;
    // The view's pointers point into projects and hold only while that vector is unchanged. A
    // missing or unknown id leaves them null.
    if (!picked_project) return view;
    const auto project = std::find_if(projects.begin(), projects.end(),
                                      [&](const db::Project& p) { return p.id == *picked_project; });
    if (project == projects.end()) return view;
    view.project = &*project;
    if (!picked_task) return view;
    const auto task = std::find_if(project->tasks.begin(), project->tasks.end(),
                                   [&](const db::Task& t) { return t.id == *picked_task; });
    if (task != project->tasks.end()) view.task = &*task;
    return view;
}

void pick_project(std::optional<int64_t>& picked_project, std::optional<int64_t>& picked_task,
                  std::optional<int64_t> project_id) {
    picked_project = project_id;
    // A change of project always clears the task, since each task is looked up in the picked
    // project's own task list.
    picked_task.reset();
}

Filing picked_filing(const std::vector<db::Project>& projects, std::optional<int64_t> picked_project,
                     std::optional<int64_t> picked_task) {
    const PickerView view = picker_view(projects, picked_project, picked_task);
    Filing filing;
    // Only ids that still resolve are filed, so a stale pick files as no project or no task.
    if (view.project != nullptr) filing.project = view.project->id;
    if (view.task != nullptr) filing.task = view.task->id;
    return filing;
}

void project_picker(std::optional<int64_t>& picked_project, std::optional<int64_t>& picked_task,
                    const std::vector<db::Project>& projects, std::string_view stem) {
    PickerView view = picker_view(projects, picked_project, picked_task);
    // The stem keeps the combos of different pickers in one window apart.
    const std::string project_combo = "##proj-" + std::string(stem);
    if (begin_combo_showing(project_combo, view.project ? view.project->name : "No project", 190)) {
        // "No project" shows as selected while no project id is picked.
        if (selectable_text("##entry", "No project", !picked_project)) pick_project(picked_project, picked_task, std::nullopt);
        for (std::size_t i = 0; i < projects.size(); ++i) {
            // The index gives each entry its own id, since every entry is named "##entry".
            ImGui::PushID(static_cast<int>(i));
            if (selectable_text("##entry", projects[i].name, picked_project == projects[i].id)) {
                pick_project(picked_project, picked_task, projects[i].id);
            }
            ImGui::PopID();
        }
        end_combo();
    }

    // A choice made just now shows in this same frame.
    view = picker_view(projects, picked_project, picked_task);
    // The task combo appears only for a picked project that is listed and has tasks.
    if (view.project == nullptr || view.project->tasks.empty()) return;
    const std::vector<db::Task>& tasks = view.project->tasks;
    const std::string task_combo = "##task-" + std::string(stem);
    // The task combo sits on the same line, to the right of the project combo.
    ImGui::SameLine();
    if (begin_combo_showing(task_combo, view.task ? view.task->name : "No task", 170)) {
        // Picking "No task" clears only the task and keeps the project.
        if (selectable_text("##entry", "No task", !picked_task)) picked_task.reset();
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            if (selectable_text("##entry", tasks[i].name, picked_task == tasks[i].id)) picked_task = tasks[i].id;
            ImGui::PopID();
        }
        end_combo();
    }
}

}  // namespace qm

#include "main/desktop_scheme.h"

namespace qm {

platform::ColorScheme watch_desktop_scheme(DesktopSchemeWatch& watch, std::chrono::steady_clock::time_point now,
                                           const SchemeReader& read) {
    JobPoll<platform::ColorScheme> answer = watch.job.poll();
    if (answer.status == JobStatus::Answer) watch.current = *answer.answer;
    if (watch.job.empty() && (!watch.last_asked || now - *watch.last_asked >= kDesktopSchemeInterval)) {
        watch.last_asked = now;
        watch.job.start(read);
    }
    return watch.current;
}

}  // namespace qm

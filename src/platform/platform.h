// Every call into the operating system goes through these functions, so the rest of the program
// includes no OS header and a Windows twin can map each one onto the calls it stands in for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::platform {

using Bytes = std::vector<unsigned char>;

// --- environment ---------------------------------------------------------------------------

// The variable's value, or absent when it is unset or not valid UTF-8.
std::optional<std::string> env_var(const char* name);
// Whether the variable is set at all, to any value (the empty one and invalid UTF-8 included).
bool env_var_is_set(const char* name);
// Base folder of the data folder: LOCALAPPDATA, else an absolute XDG_DATA_HOME,
// else $HOME/.local/share, else ".".
std::string data_base_dir();
// An absolute $XDG_CONFIG_HOME, else <home>/.config, where home is $HOME when it is an absolute
// UTF-8 path and otherwise the account's home folder from the password database; absent when
// there is none (so nothing private ever lands in the working directory).
std::optional<std::string> config_base_dir();
// XDG_SESSION_TYPE "wayland" in any ASCII case, or WAYLAND_DISPLAY set at all (even empty).
bool is_wayland_session();

// --- errors --------------------------------------------------------------------------------

// The system's message for an error number followed by " (os error N)".
std::string os_error_text(int error_number);

// --- files ---------------------------------------------------------------------------------

struct FileError {
    int code = 0;       // errno; ENOENT means the file is missing
    std::string text;   // os_error_text(code)
};

// Without follow_links a symbolic link in the file's place is refused (ELOOP).
std::optional<Bytes> read_file(const std::string& path, FileError* error = nullptr, bool follow_links = true);
// Reads a regular file of at most max_size bytes whole, for files a user names or drops. What is
// not a regular file fails before a byte is read and without waiting on a writer: a folder with
// EISDIR, a FIFO, socket or device with EINVAL; a larger file fails with EFBIG.
std::optional<Bytes> read_regular_file(const std::string& path, std::size_t max_size, FileError* error = nullptr);
// Creates or replaces the file whole; the file gets mode (before the umask), also one that stood there.
bool write_file(const std::string& path, const void* data, std::size_t size, FileError* error = nullptr,
                int mode = 0644);
inline bool write_file(const std::string& path, const std::string& text, FileError* error = nullptr,
                       int mode = 0644) {
    return write_file(path, text.data(), text.size(), error, mode);
}
// Writes to a temporary file beside path, then renames it over path, so a link that stood there
// is replaced, never followed; the file gets exactly mode.
bool write_file_atomic(const std::string& path, const void* data, std::size_t size, int mode = 0644,
                       FileError* error = nullptr);
// Creates path only when nothing stands there (O_EXCL); false with EEXIST when something does.
bool create_file_exclusive(const std::string& path, const void* data, std::size_t size, int mode,
                           FileError* error = nullptr);
// Creates or replaces the file whole with mode 0755, as write_file_atomic does.
bool write_executable_file(const std::string& path, const void* data, std::size_t size, FileError* error = nullptr);
bool path_exists(const std::string& path);
bool is_directory(const std::string& path);
// Whether path (links followed) is a regular file.
bool is_regular_file(const std::string& path);
bool make_dirs(const std::string& path, int mode = 0755, FileError* error = nullptr);
bool rename_path(const std::string& from, const std::string& to);
// Renames only when nothing stands at to; fails with EEXIST when something does.
bool rename_no_replace(const std::string& from, const std::string& to, FileError* error = nullptr);
bool remove_file(const std::string& path);
bool chmod_path(const std::string& path, int mode);
// Takes away the permission bits outside allowed from what stands at path; false when nothing
// stands there, it is a symbolic link (never followed) or it cannot be changed.
bool tighten_mode(const std::string& path, int allowed);
// Makes sure the folder at path is this user's alone, narrowing it to 0700 when it is. Refuses
// one that is not a folder, belongs to another account, is still writable by group or others, or
// is reached through a symbolic link that another account (not root) owns, and then changes
// nothing: absent when the folder is fine, else why not (a clause such as "it belongs to another
// account").
std::optional<std::string> claim_private_folder(const std::string& path);
// Mode bits (0777) of what stands at path, or absent.
std::optional<int> file_mode(const std::string& path);
// Removes the temporary files "<name>.tmp-XXXXXX" (for each of names) in folder that the writers
// above left behind when they were ended mid-write; a file a live writer still holds is left alone.
void remove_stale_temp_files(const std::string& folder, const std::vector<std::string>& names);
// Absolute form of path (relative paths are taken from the working directory); unchanged when
// it is already absolute.
std::string absolute_path(const std::string& path);
std::string join_path(const std::string& folder, const std::string& name);
// Modification time in Unix seconds with nanoseconds, or absent.
struct FileTime {
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
};
std::optional<FileTime> file_mtime(const std::string& path);
// The names in a folder, not recursively and without "." and "..", in the order the system lists
// them; absent when the folder cannot be listed. Entries that cannot be read are left out.
std::optional<std::vector<std::string>> list_directory(const std::string& path);

// --- randomness ----------------------------------------------------------------------------

// Fills out with bytes from the operating system's random source; false when it fails.
bool random_bytes(unsigned char* out, std::size_t size);

// --- data protection (stand-in for CryptProtectData / CryptUnprotectData) -------------------

struct ProtectFailure {
    // The per-user secret itself is at fault: it has no place (no home folder), cannot be read,
    // is not 32 bytes, or (when unprotecting) is missing. Anything it wrapped is likely intact.
    bool secret_unusable = false;
    std::string text;  // a sentence for the user; never holds secret bytes
};

std::optional<Bytes> protect_data(const Bytes& plain, ProtectFailure* failure = nullptr);
std::optional<Bytes> unprotect_data(const Bytes& blob, ProtectFailure* failure = nullptr);

// --- processes -----------------------------------------------------------------------------

uint32_t current_process_id();
// Real path of a process's program (/proc/<pid>/exe), without the " (deleted)" the kernel adds
// once that file is removed or replaced; or absent.
std::optional<std::string> process_exe_path(uint32_t pid);

// Starts argv[0] (looked up in PATH when it holds no slash) with the arguments as given, no shell
// in between, and returns at once without waiting for it; the child is reaped when it ends, so it
// never lingers as a zombie. Its pid, or the error number when it could not be started.
struct StartedProcess {
    uint32_t pid = 0;
    int error_number = 0;  // 0 when it started
};
StartedProcess start_detached_process(const std::vector<std::string>& argv);
// The program and arguments that open the system's page of online accounts.
std::vector<std::string> account_settings_command();

// --- lock files ----------------------------------------------------------------------------

// An open file with an exclusive lock on it. The lock lasts until unlock_file, or until the
// process ends however it ends, so whoever cannot take it knows its holder is alive.
struct LockedFile {
    int handle = -1;
};
enum class LockOutcome : uint8_t {
    Locked,
    HeldElsewhere,  // a live process holds the lock
    Refused,        // not a regular file (a FIFO, a device, a link), or it cannot be opened
};
// Opens or creates path without ever blocking and takes the lock without waiting. When refused,
// why (a clause such as "it is not a regular file") goes to refusal.
LockOutcome lock_file(const std::string& path, int mode, LockedFile& out, std::string* refusal = nullptr);
// Replaces the locked file's whole content.
bool rewrite_locked_file(const LockedFile& file, const std::string& content);
void unlock_file(LockedFile& file);

// Starts a program (an absolute path, no search) with these arguments and does not wait for it:
// it runs in a session of its own with standard input and output on the null device, and nothing
// is left to reap. On failure, the operating system's error text.
std::optional<std::string> start_detached(const std::vector<std::string>& argv);

// --- starting with the user's log-in (stand-in for the per-user Run key) ---------------------

// Adds or replaces the log-in entry called name, which starts program with args; on failure the
// error text.
std::optional<std::string> autostart_add(const std::string& name, const std::string& program,
                                         const std::vector<std::string>& args);
// Removes the entry called name; a missing entry is a failure like any other.
std::optional<std::string> autostart_remove(const std::string& name);
bool autostart_exists(const std::string& name);

// --- clock and sleep -----------------------------------------------------------------------

// Seconds east of UTC that the computer's time zone is at that instant, or absent outside the
// range the system converts.
std::optional<int64_t> utc_offset_at(int64_t unix_seconds);

// Whole Unix seconds, or 0 when the clock stands before 1970.
int64_t unix_now();
// Whole seconds since the computer started, time asleep included; never goes back.
int64_t uptime_seconds();
void sleep_seconds(int seconds);
void sleep_milliseconds(int milliseconds);

// --- foreground window and idle time (X11) ---------------------------------------------------

struct WindowSample {
    std::string exe;
    std::string app;
    std::string title;
};

// The sampler keeps one display connection and reopens it when it is lost.
struct Sampler;
Sampler* sampler_open();
void sampler_close(Sampler* sampler);
// Whether an X display can be opened now (DISPLAY names a reachable server).
bool display_available();
// The foreground window, or absent (no display, a Wayland session, no window, no process).
std::optional<WindowSample> foreground_sample(Sampler* sampler);
// Whole seconds since the last keyboard or mouse input, 0 when the platform cannot tell.
int64_t seconds_since_input(Sampler* sampler);
// The application name for a program path: the part after the last path separator with
// trailing ".exe" and then ".EXE" removed.
std::string app_name_from_exe(const std::string& exe);

// --- fonts ---------------------------------------------------------------------------------

// Where the system keeps the font file of that name (the DejaVu files the program draws with, and
// the Droid and Nanum fallbacks for the scripts DejaVu lacks).
std::string font_file_path(const std::string& file_name);
// The font file of that name (as font_file_path finds it) mapped read-only for the rest of the
// process: its pages are read from disk as they are touched, so a large fallback font costs only
// the characters drawn from it. Null data when it cannot be opened or is empty.
struct MappedFont {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};
MappedFont map_font_file(const std::string& file_name);

// --- desktop appearance ----------------------------------------------------------------------

// What the desktop says about light and dark.
enum class ColorScheme : uint8_t { NoPreference, Dark, Light };

// The desktop portal's org.freedesktop.appearance color-scheme number: 1 prefers dark, 2 prefers
// light; 0 and every other number is no preference.
ColorScheme color_scheme_from_portal(uint32_t value);
// The session bus to ask: DBUS_SESSION_BUS_ADDRESS when set and not empty, else the
// user's bus socket $XDG_RUNTIME_DIR/bus when it exists, else absent (no bus is started).
std::optional<std::string> session_bus_address();
// Asks the desktop portal over the session bus, waiting up to timeout_ms for its answer.
// Blocking, so never called on the frame thread. No bus, no portal, no such setting or an
// answer of another form all give NoPreference.
ColorScheme read_desktop_color_scheme(int timeout_ms);

// --- memory --------------------------------------------------------------------------------

// Keeps freed heap memory in the process (up to tens of MB) instead of handing it back to the
// system after each large result and faulting it in again for the next; called once at start.
void keep_freed_memory();

// --- signals -------------------------------------------------------------------------------

// Writing to a closed standard output then fails quietly instead of ending the process.
void ignore_broken_pipe();
// From now on SIGTERM and SIGINT end nothing by themselves: they only make termination_requested
// true, so that the process can close its store and end in order.
void catch_termination();
bool termination_requested();

}  // namespace qm::platform

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace qm::platform {
namespace {

void set_error(FileError* error, int code) {
    if (error) *error = {code, os_error_text(code)};
}

bool write_all(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A temporary file beside path, locked while it is written, so a cleaner can tell a live
// writer's file from one left by a writer that was ended mid-write.
int make_temp_beside(const std::string& path, std::string& temp) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        temp = path + ".tmp-XXXXXX";
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) return fd;
        // A cleaner may have taken the file in the moment before it was locked; then make another.
        if (::flock(fd, LOCK_EX) != 0) {
            const int code = errno;
            ::unlink(temp.c_str());
            ::close(fd);
            errno = code;
            return -1;
        }
        struct stat held {};
        struct stat now {};
        if (::fstat(fd, &held) == 0 && ::lstat(temp.c_str(), &now) == 0 && now.st_dev == held.st_dev &&
            now.st_ino == held.st_ino) {
            return fd;
        }
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

bool is_temp_name(const std::string& entry, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const std::string prefix = name + ".tmp-";
        if (entry.size() == prefix.size() + 6 && entry.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

}  // namespace

std::string os_error_text(int error_number) {
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* message = strerror_r(error_number, buffer, sizeof buffer);
    return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

std::optional<Bytes> read_file(const std::string& path, FileError* error, bool follow_links) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        set_error(error, errno);
        return std::nullopt;
    }
    Bytes out;
    unsigned char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            set_error(error, errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.insert(out.end(), chunk, chunk + n);
    }
    ::close(fd);
    return out;
}

std::optional<Bytes> read_regular_file(const std::string& path, std::size_t max_size, FileError* error) {
    // Looked at before opening, as opening a device may itself do something; looked at again on
    // the descriptor, as the path may have been swapped in between.
    const auto unsuitable = [](const struct stat& st) {
        if (S_ISDIR(st.st_mode)) return EISDIR;
        if (!S_ISREG(st.st_mode)) return EINVAL;
        return 0;
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        set_error(error, errno);
        return std::nullopt;
    }
    if (const int code = unsuitable(st)) {
        set_error(error, code);
        return std::nullopt;
    }
    // Non-blocking, so a FIFO put in its place does not hold the open until a writer comes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        set_error(error, errno);
        return std::nullopt;
    }
    const auto fail = [&](int code) -> std::optional<Bytes> {
        set_error(error, code);
        ::close(fd);
        return std::nullopt;
    };
    if (::fstat(fd, &st) != 0) return fail(errno);
    if (const int code = unsuitable(st)) return fail(code);
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > max_size) return fail(EFBIG);
    Bytes out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    unsigned char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (n == 0) break;
        // The file may grow while it is read.
        if (static_cast<std::size_t>(n) > max_size - out.size()) return fail(EFBIG);
        out.insert(out.end(), chunk, chunk + n);
    }
    ::close(fd);
    return out;
}

bool write_file(const std::string& path, const void* data, std::size_t size, FileError* error, int mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
        set_error(error, errno);
        return false;
    }
    // A file that stood there keeps its old mode through O_TRUNC: take away what mode does not allow.
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    const mode_t narrowed = st.st_mode & 07777 & ~(0777 & ~static_cast<mode_t>(mode));
    if (ok && narrowed != (st.st_mode & 07777)) ok = ::fchmod(fd, narrowed) == 0;
    ok = ok && write_all(fd, data, size);
    const int write_errno = errno;
    if (::close(fd) != 0 && ok) {
        set_error(error, errno);
        return false;
    }
    if (!ok) set_error(error, write_errno);
    return ok;
}

bool write_executable_file(const std::string& path, const void* data, std::size_t size, FileError* error) {
    return write_file_atomic(path, data, size, 0755, error);
}

bool write_file_atomic(const std::string& path, const void* data, std::size_t size, int mode, FileError* error) {
    std::string temp;
    const int fd = make_temp_beside(path, temp);
    if (fd < 0) {
        set_error(error, errno);
        return false;
    }
    // The temporary file stays open (and locked) until it is renamed, so no cleaner takes it.
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && write_all(fd, data, size) && ::fsync(fd) == 0;
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    int code = errno;
    if (!ok) ::unlink(temp.c_str());
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (!ok) set_error(error, code);
    return ok;
}

bool create_file_exclusive(const std::string& path, const void* data, std::size_t size, int mode,
                           FileError* error) {
    // Written under a temporary name and linked into place, so nobody sees a half-written file.
    // The temporary file stays open (and locked) until it is unlinked, so no cleaner takes it.
    std::string temp;
    const int fd = make_temp_beside(path, temp);
    if (fd < 0) {
        set_error(error, errno);
        return false;
    }
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && write_all(fd, data, size) && ::fsync(fd) == 0;
    int code = errno;
    if (ok && ::link(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        code = errno;
    }
    ::unlink(temp.c_str());
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (!ok) set_error(error, code);
    return ok;
}

bool path_exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool make_dirs(const std::string& path, int mode, FileError* error) {
    if (path.empty()) {
        set_error(error, ENOENT);
        return false;
    }
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        const std::string prefix = path.substr(0, i);
        if (::mkdir(prefix.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
            set_error(error, errno);
            return false;
        }
    }
    if (is_directory(path)) return true;
    set_error(error, ENOTDIR);
    return false;
}

bool rename_path(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

bool rename_no_replace(const std::string& from, const std::string& to, FileError* error) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    int code = errno;
    // File systems without the flag: a hard link refuses an existing name as well.
    if (code == EINVAL || code == ENOSYS) {
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return true;
        }
        code = errno;
    }
    set_error(error, code);
    return false;
}

bool remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool chmod_path(const std::string& path, int mode) { return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0; }

bool tighten_mode(const std::string& path, int allowed) {
    struct stat st;
    // chmod would change a link's target: a file of someone else's that the link names.
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
    const mode_t wanted = st.st_mode & 07777 & ~(0777 & ~static_cast<mode_t>(allowed));
    if (wanted == (st.st_mode & 07777)) return true;
    return ::chmod(path.c_str(), wanted) == 0;
}

std::optional<std::string> claim_private_folder(const std::string& path) {
    const std::string absolute = absolute_path(path);
    const uid_t self = ::geteuid();
    // Any link on the way that another account owns could be pointed elsewhere by that account.
    for (std::size_t i = 1; i <= absolute.size(); ++i) {
        if (i < absolute.size() && absolute[i] != '/') continue;
        const std::string prefix = absolute.substr(0, i);
        struct stat st {};
        if (::lstat(prefix.c_str(), &st) != 0) return "it cannot be used: " + os_error_text(errno);
        if (S_ISLNK(st.st_mode) && st.st_uid != self && st.st_uid != 0)
            return "it is reached through " + prefix + ", a symbolic link that another account owns";
    }
    struct stat st {};
    if (::stat(absolute.c_str(), &st) != 0) return "it cannot be used: " + os_error_text(errno);
    if (!S_ISDIR(st.st_mode)) return "it is not a folder";
    if (st.st_uid != self) return "it belongs to another account";
    if ((st.st_mode & 077) != 0 && ::chmod(absolute.c_str(), st.st_mode & 07700) == 0 &&
        ::stat(absolute.c_str(), &st) != 0) {
        return "it cannot be used: " + os_error_text(errno);
    }
    if ((st.st_mode & 022) != 0) return "it is still writable by other accounts";
    return std::nullopt;
}

std::optional<int> file_mode(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<int>(st.st_mode & 0777);
}

void remove_stale_temp_files(const std::string& folder, const std::vector<std::string>& names) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string entry_name = entry->d_name;
        if (!is_temp_name(entry_name, names)) continue;
        const std::string path = join_path(folder, entry_name);
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {};
        struct stat now {};
        // Only a regular file that no writer holds, and still the one at that name.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(path.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
            ::unlink(path.c_str());
        }
        ::close(fd);
    }
    ::closedir(dir);
}

std::string absolute_path(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::string cwd(4096, '\0');
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) return path;
    cwd.resize(std::strlen(cwd.c_str()));
    if (path.empty() || path == ".") return cwd;
    std::string rest = path;
    while (rest.rfind("./", 0) == 0) rest.erase(0, 2);
    return cwd + (cwd.back() == '/' ? "" : "/") + rest;
}

std::string join_path(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::optional<FileTime> file_mtime(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileTime{static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec)};
}

std::optional<std::vector<std::string>> list_directory(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return std::nullopt;
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;  // the end, or an entry that cannot be read: what was read stays
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

}  // namespace qm::platform

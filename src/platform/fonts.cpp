/*
 * Finds a named font file in one of three system font folders and maps it read-only into memory.
 * map_font_file opens the path that font_file_path gives, so when no folder holds the file it
 * tries the first folder's path, fails there, and returns null data.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/platform.h"

namespace qm::platform {

std::string font_file_path(const std::string& file_name) {
    // Where Debian's fonts-dejavu-core, fonts-droid-fallback and fonts-nanum put their files.
    static const char* const kFolders[] = {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/truetype/droid/",
                                           "/usr/share/fonts/truetype/nanum/"};
    // Folders are tried in order, so a file found in several is taken from the first. A folder
    // that cannot be checked counts as not holding the file.
    for (const char* folder : kFolders) {
        std::error_code ignored;
        const std::string path = folder + file_name;
        if (std::filesystem::is_regular_file(path, ignored)) return path;
    }
    return kFolders[0] + file_name;
}

MappedFont map_font_file(const std::string& file_name) {
    const int fd = ::open(font_file_path(file_name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    MappedFont font;
    struct stat info {};
    // An empty file, or one that cannot be stat'ed, is not mapped. The descriptor is closed either
    // way, since a mapping stays valid after its descriptor is closed.
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        const auto size = static_cast<std::size_t>(info.st_size);
        void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (at != MAP_FAILED) font = {static_cast<const unsigned char*>(at), size};
    }
    ::close(fd);
    return font;
}

}  // namespace qm::platform

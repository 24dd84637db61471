#include "IQMemoryCheck.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::atomic<IQAvailableMemorySource> g_memorySource{nullptr};

// The lines of a small kernel file. Such files report a size of 0, so they
// are read to their end rather than to their size.
std::vector<std::string> fileLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// The number after `key` on the first line that starts with it, or -1.
int64_t numberAfter(const std::string& path, const std::string& key)
{
    for (const std::string& line : fileLines(path)) {
        if (line.compare(0, key.size(), key) == 0)
            return std::strtoll(line.c_str() + key.size(), nullptr, 10);
    }
    return -1;
}

// MemAvailable of /proc/meminfo in bytes, or -1.
int64_t memAvailableFromProc()
{
    const int64_t kb = numberAfter("/proc/meminfo", "MemAvailable:");
    return kb < 0 ? -1 : std::min(kb, std::numeric_limits<int64_t>::max() / 1024) * 1024;
}

// The first word of a limit file as bytes: "max" is no limit (INT64_MAX);
// -1 when the file is missing or holds no number.
int64_t limitFile(const std::string& path)
{
    std::ifstream file(path);
    std::string word;
    if (!(file >> word))
        return -1;
    if (word == "max")
        return std::numeric_limits<int64_t>::max();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < 0)
        return -1;
    return value;
}

// mountinfo writes a space in a path as \040 (and so on, in octal).
std::string unescapeMountPath(std::string text)
{
    for (size_t i = 0; (i = text.find('\\', i)) != std::string::npos && i + 3 < text.size(); ++i)
        text.replace(i, 4, 1, char(std::strtol(text.substr(i + 1, 3).c_str(), nullptr, 8)));
    return text;
}

// Where the cgroup2 hierarchy, or the v1 one that carries the memory
// controller, is mounted, and the group the mount shows at its top.
bool findCgroupMount(const std::string& prefix, bool v2, std::string* root, std::string* point)
{
    // "id parent dev root point options [optional fields] - type source options"
    for (const std::string& line : fileLines(prefix + "/proc/self/mountinfo")) {
        std::istringstream fields(line);
        std::string word, type, options;
        fields >> word >> word >> word >> *root >> *point;
        while (fields >> word && word != "-") {
        }
        if (!(fields >> type >> word >> options))
            continue;
        if (v2 ? type == "cgroup2" : type == "cgroup" && ("," + options + ",").find(",memory,") != std::string::npos) {
            *root = unescapeMountPath(*root);
            *point = unescapeMountPath(*point);
            return true;
        }
    }
    return false;
}

// What a group's limits still allow, or -1 when it has none.
int64_t groupAllowance(const std::string& dir, bool v2)
{
    int64_t limit = limitFile(dir + (v2 ? "/memory.max" : "/memory.limit_in_bytes"));
    if (v2) {
        // Beyond memory.high the kernel holds the program back and reclaims
        // hard: a job that needs more crawls, so it counts as a limit too.
        const int64_t high = limitFile(dir + "/memory.high");
        if (high >= 0 && (limit < 0 || high < limit))
            limit = high;
    }
    // v1 writes "no limit" as the largest page-aligned number.
    if (limit < 0 || limit >= (int64_t(1) << 62))
        return -1;
    const int64_t used = limitFile(dir + (v2 ? "/memory.current" : "/memory.usage_in_bytes"));
    if (used < 0)
        return -1;
    const int64_t reclaimable =
        std::max<int64_t>(0, numberAfter(dir + "/memory.stat", v2 ? "inactive_file " : "total_inactive_file "));
    return std::max<int64_t>(0, limit - std::max<int64_t>(0, used - reclaimable));
}

// The measured peak of the program over a photo's way through it, per
// pixel of the largest photo: bench/memory_peak runs the real main window
// offscreen (the HDR job behind its waiting dialog, the editing page with
// its viewers), every effect preset and then every control at its
// heaviest, and saves. On 12, 24 and 36 MP photos the editing page peaked at
// 71.4, 68.9 and 66.7 bytes a pixel (the edge-preserving preset with every
// tone box ticked and full denoise; the presets alone 66.3, 63.9, 62.8);
// the job of a series of n 36 MP photos at 25.0, 33.8, 40.1, 49.9 and 62.4
// for n = 3, 5, 7, 9 and 12 (about 4.3 n + 12), a single photo at 10.5.
// 76 is 6 % above the peak at 12 MP and 14 % at 36 MP, the job's figure
// rounded up alike: runs differ by 2 %, and a machine with more cores keeps
// more per-thread buffers. The job passes the editing page from 13 photos.
constexpr int64_t kEditingBytesPerPixel = 76;

int64_t jobBytesPerPixel(int photos)
{
    return 5 * int64_t(photos) + 13;
}

} // namespace

int64_t IQAvailableMemory()
{
    if (const IQAvailableMemorySource source = g_memorySource.load())
        return source();
    const int64_t machine = memAvailableFromProc();
    const int64_t group = IQCgroupMemoryAllowance();
    if (machine < 0 || group < 0)
        return std::max(machine, group);
    return std::min(machine, group);
}

int64_t IQCgroupMemoryAllowance(const char* root)
{
    const std::string prefix = root ? root : "";
    // "0::/path" in the v2 hierarchy, "N:controllers:/path" in a v1 one. The
    // memory controller is in v2 unless a v1 hierarchy carries it.
    std::string v2Path, v1Path;
    for (const std::string& line : fileLines(prefix + "/proc/self/cgroup")) {
        const size_t first = line.find(':');
        const size_t second = line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        if (line.compare(0, 3, "0::") == 0)
            v2Path = line.substr(3);
        else if (("," + line.substr(first + 1, second - first - 1) + ",").find(",memory,") != std::string::npos)
            v1Path = line.substr(second + 1);
    }
    const bool v2 = v1Path.empty();
    std::string path = v2 ? v2Path : v1Path, mountRoot, point;
    if (path.empty() || path[0] != '/' || !findCgroupMount(prefix, v2, &mountRoot, &point))
        return -1;
    // The mount shows the hierarchy from its own root down (a container's
    // group, for one); a group outside it is known only as the mount's top.
    if (mountRoot != "/")
        path = (path + '/').compare(0, mountRoot.size() + 1, mountRoot + '/') == 0 ? path.substr(mountRoot.size())
                                                                                  : std::string();
    const std::string top = prefix + point;
    std::string dir = top + (path == "/" ? std::string() : path);
    int64_t allowance = -1;
    for (;;) {
        const int64_t here = groupAllowance(dir, v2);
        if (here >= 0 && (allowance < 0 || here < allowance))
            allowance = here;
        if (dir.size() <= top.size())
            break;
        dir.erase(dir.rfind('/'));
    }
    return allowance;
}

void IQSetAvailableMemorySource(IQAvailableMemorySource source)
{
    g_memorySource.store(source);
}

int64_t IQPhotoMemoryNeed(const QSize& size, int photos)
{
    if (size.width() <= 0 || size.height() <= 0)
        return 0;
    const int64_t perPixel = std::max(jobBytesPerPixel(std::max(1, photos)), kEditingBytesPerPixel);
    const int64_t pixels = int64_t(size.width()) * int64_t(size.height());
    if (pixels > std::numeric_limits<int64_t>::max() / perPixel)
        return std::numeric_limits<int64_t>::max();
    return pixels * perPixel;
}

bool IQPhotosFitInMemory(const QSize& size, int photos)
{
    const int64_t available = IQAvailableMemory();
    if (available < 0) {
        static std::once_flag once;
        std::call_once(once, [] {
            qWarning("The memory available is not known; photos are read without checking their size against it");
        });
        return true;
    }
    return IQPhotoMemoryNeed(size, photos) <= available;
}

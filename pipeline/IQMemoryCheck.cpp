#include "IQMemoryCheck.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::atomic<IQAvailableMemorySource> g_memorySource{nullptr};

// MemAvailable of /proc/meminfo in bytes, or -1. Files under /proc report
// a size of 0, so the file is read line by line to its end rather than to
// its size.
int64_t memAvailableFromProc()
{
    std::FILE* file = std::fopen("/proc/meminfo", "re");
    if (!file)
        return -1;
    int64_t bytes = -1;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, "MemAvailable:", 13) != 0)
            continue;
        unsigned long long kb = 0;
        char unit[8] = {};
        if (std::sscanf(line + 13, "%llu %7s", &kb, unit) == 2 && std::strcmp(unit, "kB") == 0)
            bytes = kb > uint64_t(std::numeric_limits<int64_t>::max()) / 1024 ? std::numeric_limits<int64_t>::max()
                                                                                : int64_t(kb) * 1024;
        break;
    }
    std::fclose(file);
    return bytes;
}

// Memory limits from the control group of this process, read from the files
// the kernel gives: /proc/self/cgroup names the group, /proc/self/mountinfo
// where its hierarchy is mounted.
struct CgroupMount {
    std::string root;  // the group the mount shows at its top
    std::string point; // where it is mounted
};

// One line of a small kernel file after another (such files report size 0).
std::vector<std::string> fileLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line))
        lines.push_back(line);
    return lines;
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

// A "key value" line of memory.stat, or 0.
int64_t statField(const std::string& path, const std::string& key)
{
    for (const std::string& line : fileLines(path)) {
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == ' ')
            return std::max<int64_t>(0, std::strtoll(line.c_str() + key.size() + 1, nullptr, 10));
    }
    return 0;
}

// mountinfo writes a space in a path as \040 (and so on, in octal).
std::string unescapeMountPath(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto octal = [&](size_t k) { return text[k] >= '0' && text[k] <= '7'; };
        if (text[i] == '\\' && i + 3 < text.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out += char((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The cgroup v2 mount and the v1 mount that carries the memory controller.
void findCgroupMounts(const std::string& root, CgroupMount* v2, CgroupMount* v1Memory)
{
    for (const std::string& line : fileLines(root + "/proc/self/mountinfo")) {
        const size_t dash = line.find(" - ");
        if (dash == std::string::npos)
            continue;
        std::istringstream left(line.substr(0, dash));
        std::istringstream right(line.substr(dash + 3));
        std::string id, parent, device, groupRoot, point, type, source, options;
        if (!(left >> id >> parent >> device >> groupRoot >> point) || !(right >> type >> source >> options))
            continue;
        const CgroupMount mount{unescapeMountPath(groupRoot), unescapeMountPath(point)};
        if (type == "cgroup2" && v2->point.empty()) {
            *v2 = mount;
        } else if (type == "cgroup" && v1Memory->point.empty()) {
            std::istringstream list(options);
            for (std::string option; std::getline(list, option, ',');)
                if (option == "memory")
                    *v1Memory = mount;
        }
    }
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
    const int64_t reclaimable = statField(dir + "/memory.stat", v2 ? "inactive_file" : "total_inactive_file");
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
    // "0::/path" in the v2 hierarchy; "N:controllers:/path" in v1.
    std::string v2Path, v1Path;
    for (const std::string& line : fileLines(prefix + "/proc/self/cgroup")) {
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        if (line.compare(0, first, "0") == 0 && controllers.empty())
            v2Path = line.substr(second + 1);
        else if (("," + controllers + ",").find(",memory,") != std::string::npos)
            v1Path = line.substr(second + 1);
    }
    CgroupMount v2, v1;
    findCgroupMounts(prefix, &v2, &v1);
    // Where v1 carries the memory controller, the v2 hierarchy has none.
    const bool useV2 = v1.point.empty() || v1Path.empty();
    const CgroupMount& mount = useV2 ? v2 : v1;
    std::string path = useV2 ? v2Path : v1Path;
    if (mount.point.empty() || path.empty() || path[0] != '/')
        return -1;
    // The mount shows the hierarchy from its own root down (a container's
    // group, for one); a group outside it is known only as the mount's top.
    if (mount.root != "/") {
        if (path.compare(0, mount.root.size(), mount.root) == 0
            && (path.size() == mount.root.size() || path[mount.root.size()] == '/'))
            path = path.substr(mount.root.size());
        else
            path.clear();
    }
    const std::string top = prefix + mount.point;
    std::string dir = top + (path == "/" ? std::string() : path);
    int64_t allowance = -1;
    for (;;) {
        const int64_t here = groupAllowance(dir, useV2);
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

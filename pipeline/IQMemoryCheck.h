#pragma once
// The memory check that refuses a photo too large for this computer before
// it is decoded.
#include <QSize>

#include <cstdint>

// Bytes of memory available for new work: the smaller of MemAvailable of
// /proc/meminfo and what the program's control group still allows, or -1
// when neither is known.
int64_t IQAvailableMemory();

// Bytes the memory limits of the program's control group and of every group
// above it still allow (cgroup v2 memory.max and memory.high, or v1
// memory.limit_in_bytes), the smallest of them; -1 when no limit applies or
// none can be read. Memory the kernel can take back at once (inactive file
// pages) counts as allowed. `root` is put before every path read (tests);
// empty, the real /proc and /sys are read.
int64_t IQCgroupMemoryAllowance(const char* root = "");

// Replaces the source of IQAvailableMemory (tests); null restores
// /proc/meminfo and the control group.
using IQAvailableMemorySource = int64_t (*)();
void IQSetAvailableMemorySource(IQAvailableMemorySource source);

// Bytes that `photos` photos of this size need on their way through the HDR
// job and then the editing page.
int64_t IQPhotoMemoryNeed(const QSize& size, int photos);

// Whether that fits in the memory available. When the available memory is
// not known the photos are let through (refusing every photo would be
// worse); the first such check says so in the log.
bool IQPhotosFitInMemory(const QSize& size, int photos);

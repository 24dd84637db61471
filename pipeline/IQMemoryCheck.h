#pragma once
// The memory check that refuses a photo too large for this computer before
// it is decoded.
#include <QSize>

#include <cstdint>

// Bytes of memory available for new work (MemAvailable of /proc/meminfo),
// or -1 when it is not known.
int64_t IQAvailableMemory();

// Replaces the source of IQAvailableMemory (tests); null restores
// /proc/meminfo.
using IQAvailableMemorySource = int64_t (*)();
void IQSetAvailableMemorySource(IQAvailableMemorySource source);

// Bytes that `photos` photos of this size need on their way through the HDR
// job and then the editing page.
int64_t IQPhotoMemoryNeed(const QSize& size, int photos);

// Whether that fits in the memory available. When the available memory is
// not known the photos are let through (refusing every photo would be
// worse); the first such check says so in the log.
bool IQPhotosFitInMemory(const QSize& size, int photos);

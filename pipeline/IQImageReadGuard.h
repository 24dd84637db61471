#pragma once
// What every photo read of the program goes through: the process-wide
// reader settings, made once before the first reader thread starts, and a
// check of JPEG data for missing or corrupt parts. The memory check that
// refuses a photo too large for this computer is IQMemoryCheck.h.
#include <QImage>

class QImageReader;

// Switches the readers' allocation limit off (very large photos are the
// point of this program). Safe to call from any thread any number of times;
// call it on the GUI thread before starting threads that read photos.
void IQPrepareImageReading();

// Reads the picture. JPEG content (whatever the file's name) is read into
// memory once and checked too: data that is missing or corrupt (a cut-off
// or damaged JPEG, which Qt returns with a grey or smeared part) makes the
// result null, with *damaged set, and so does a file that is cut or fails
// while it is read. Another program may change the file meanwhile; the
// result is then the picture of one state of it, or null. The reader must
// read from a file name or a random-access device (afterwards it reads from
// them again); a sequential device is read as it is, unchecked.
QImage IQReadImageChecked(QImageReader& reader, bool* damaged = nullptr);

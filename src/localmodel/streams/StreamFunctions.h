#pragma once

// Copying and hashing whole input streams in fixed 8192-byte blocks, so that
// memory use does not grow with the file size. The streams and the listener
// are borrowed, never deleted.

#include <string>

#include "localmodel/streams/IInputStream.h"
#include "localmodel/streams/IOutputStream.h"
#include "localmodel/streams/IProgressListener.h"

namespace ZEV {

// Bytes moved by one read of CopyData and CalculateMD5Hash.
inline constexpr size_t kStreamBlockSize = 8192;

// Copies the input into the output, reporting the running total to the
// listener (may be null) after each block, then closes the input and the
// output. On any failure (a listener that throws included) closes the input
// and aborts the output, ignoring their own failures, and rethrows the first
// exception unchanged. With the preference "InduceZeroByteDownload" set,
// nothing is copied: both streams are closed at once.
void CopyData(IInputStream* input, IOutputStream* output, IProgressListener* progress);

// The MD5 of every byte the input delivers, 32 lower-case hexadecimal digits.
// The caller closes the input, except after an IOException, which closes it
// before passing on.
std::wstring CalculateMD5Hash(IInputStream* input);

}  // namespace ZEV

/*
 * Drives whole streams through a block buffer on the stack: each loop runs until Read returns
 * false, and the count that Read sets tells how much of the buffer is valid. The copy ends both
 * streams itself, whatever the outcome, while the hash leaves a fully read input open.
 */
#include "localmodel/streams/StreamFunctions.h"

#include <exception>

#include "foundation/Exceptions.h"
#include "foundation/IMD5HashGenerator.h"
#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"

namespace ZEV {

void CopyData(IInputStream* input, IOutputStream* output, IProgressListener* progress) {
  try {
    if (!IPreferences::Instance()->GetBoolSetting(Debug::kInduceZeroByteDownload, false)) {
      unsigned char buffer[kStreamBlockSize];
      std::uint64_t total = 0;
      size_t count = 0;
      while (input->Read(buffer, sizeof(buffer), count)) {
        size_t offset = 0;
        // Write may take only part of a block: if 5000 of 8192 bytes are taken, the next call
        // offers the remaining 3192 from offset 5000.
        while (offset < count) {
          const size_t written = output->Write(buffer + offset, count - offset);
          if (written == 0) {
            // An output that takes nothing would spin here for ever.
            throw LocalFileIOException(1);
          }
          offset += written;
          total += written;
          if (progress != nullptr) {
            progress->OnProgress(total);
          }
        }
      }
    }
    // Closing stays inside the try, so an output whose Close fails is aborted too; the input may
    // then be closed twice.
    input->Close();
    output->Close();
  } catch (...) {
    try {
      input->Close();
    } catch (...) {
    }
    try {
      output->Abort();
    } catch (...) {
    }
    throw;
  }
}

std::wstring CalculateMD5Hash(IInputStream* input) {
  boost::shared_ptr<IMD5HashGenerator> hash = IMD5HashGenerator::CreateMD5HashGenerator();
  unsigned char buffer[kStreamBlockSize];
  try {
    size_t count = 0;
    while (input->Read(buffer, sizeof(buffer), count)) {
      hash->HashData(buffer, static_cast<unsigned long>(count));
      count = 0;
    }
  } catch (const IOException&) {
    input->Close();
    throw;
  }
  return hash->GetHexEncodedHash();
}

}  // namespace ZEV

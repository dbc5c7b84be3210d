// The common checks of a decoder given a file whose header announces a forged
// layout (sample rate, frame count).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "audio/AudioTestFiles.h"
#include "tarvo/audio/AudioDecoder.h"

namespace tarvo {
namespace testing {

// Opens path with decoder, reads its layout into info and decodes it into
// data. When the layout is not to be accepted, readFileInfo must fail with
// exactly one "Implausible audio layout" error, no more files than
// filesBefore may stay open, and decodeFile must fail with no data. When it
// is, both must succeed with no error logged; the caller then checks info and
// data. Call it under ASSERT_NO_FATAL_FAILURE.
inline void readForgedLayout(audio::AudioDecoder& decoder, const std::string& path, bool accepted, int filesBefore,
                             audio::FileInfo& info, std::vector<uint8_t>& data) {
  ASSERT_TRUE(decoder.openFile(path));
  LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
  if (!accepted) {
    EXPECT_FALSE(decoder.readFileInfo(info));
    ASSERT_EQ(errors.messages().size(), 1u);
    EXPECT_EQ(errors.messages()[0].rfind("Implausible audio layout in file \"" + path + "\"", 0), 0u)
        << errors.messages()[0];
    EXPECT_EQ(openFileCount(), filesBefore);
    EXPECT_FALSE(decoder.decodeFile(data));
    EXPECT_TRUE(data.empty());
    return;
  }
  ASSERT_TRUE(decoder.readFileInfo(info));
  ASSERT_TRUE(decoder.decodeFile(data));
  EXPECT_TRUE(errors.messages().empty());
}

}  // namespace testing
}  // namespace tarvo

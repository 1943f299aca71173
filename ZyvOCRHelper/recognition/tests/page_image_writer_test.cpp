#include "ZyvOCRHelper/recognition/page_image_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ZyvOCRHelper/protocol/helper_error.h"
#include "base/fs/file_error.h"
#include "base/hash/sha256.h"
#include "tests/support/fixtures.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;
using platform::imageio::Bitmap;
using platform::imageio::Image;

// An opaque bitmap of noise, so that its PNG is far larger than a few hundred bytes.
Image noisyImage(int width, int height) {
  auto bitmap = Bitmap::create(width, height);
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < bitmap->bytes().size(); ++i) {
    state = state * 1103515245U + 12345U;
    bitmap->bytes()[i] = (i % 4 == 3) ? std::uint8_t{255} : static_cast<std::uint8_t>(state >> 24);
  }
  return Image({static_cast<double>(width), static_cast<double>(height)},
               std::make_shared<const Bitmap>(std::move(*bitmap)));
}

// The hash is taken over the bytes as they reach the file, so it must equal the finished file's.
TEST(PageImageWriter, HashesExactlyTheBytesWritten) {
  testing::ScratchDir scratch;
  const Image image = noisyImage(64, 48);
  const fs::path hashed = scratch.path() / "hashed.png";
  const auto sha256 = ZyvOCRPageImageWriter::write(image, *image.bitmap(), hashed, true);
  ASSERT_TRUE(sha256.has_value());
  EXPECT_EQ(*sha256, base::hash::sha256HexOfFile(hashed));
  EXPECT_EQ(sha256->find_first_not_of("0123456789abcdef"), std::string::npos) << *sha256;

  const fs::path plain = scratch.path() / "plain.png";
  EXPECT_EQ(ZyvOCRPageImageWriter::write(image, *image.bitmap(), plain, false), std::nullopt);
  EXPECT_EQ(testing::readFile(plain), testing::readFile(hashed));
}

// A failed write (here: beyond the file-size limit, as on a full disk) reports the file system's
// error, not success or the encoder's message, and leaves the partial file where it is.
TEST(PageImageWriter, AFailedWriteReportsTheFileSystemsError) {
  testing::ScratchDir scratch;
  const Image image = noisyImage(128, 128);
  const fs::path path = scratch.path() / "partial.png";
  try {
    const testing::FileSizeLimit limit(1000);
    ZyvOCRPageImageWriter::write(image, *image.bitmap(), path, true);
    ADD_FAILURE() << "written";
  } catch (const base::fs::FileError& error) {
    EXPECT_EQ(error.domain(), base::fs::kPOSIXErrorDomain);
    EXPECT_EQ(error.posixErrno(), EFBIG);
    EXPECT_STREQ(error.what(), "The operation couldn\u2019t be completed. File too large");
  }
  ASSERT_TRUE(fs::exists(path));
  EXPECT_LE(fs::file_size(path), 1000U);
}

// Each way the encoding can end has its own message; the file stays, empty or partial.
TEST(PageImageWriter, EncoderFailuresHaveTheirOwnMessages) {
  using platform::imageio::ByteSink;
  using platform::imageio::Density;
  using platform::imageio::PngEncoding;
  struct Case {
    const char* name;
    ZyvOCRPageImageWriter::PngEncoder encoder;
    const char* message;
  };
  const Case cases[] = {
      {"encoder cannot be set up",
       [](const Bitmap&, const std::optional<Density>&, const ByteSink&) { return PngEncoding::encoderUnavailable; },
       "Could not create page-session PNG encoder."},
      {"encoder fails after some bytes",
       [](const Bitmap&, const std::optional<Density>&, const ByteSink& sink) {
         const std::uint8_t bytes[] = {0x89, 'P', 'N', 'G'};
         sink(bytes);
         return PngEncoding::failed;
       },
       "Could not write page-session PNG image."},
  };
  testing::ScratchDir scratch;
  const Image image = noisyImage(8, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = scratch.path() / (std::string(c.name) + ".png");
    try {
      ZyvOCRPageImageWriter::write(image, *image.bitmap(), path, true, c.encoder);
      ADD_FAILURE() << "written";
    } catch (const HelperError& error) {
      EXPECT_EQ(error.message(), c.message);
    }
    EXPECT_TRUE(fs::exists(path));
  }
}

}  // namespace
}  // namespace zyvocr

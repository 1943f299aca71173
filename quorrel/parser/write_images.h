// The extracted images written as files, each duplicate sharing the file of the image it repeats.
#pragma once

#include <filesystem>
#include <vector>

#include "quorrel/types/image.h"

namespace quorrel::parser {

// Creates `directory` with its missing parents, then writes every image that duplicates no image
// written before it to `directory`/its name (each file replaced whole, never left half written)
// and sets its `path`; a duplicate gets the path of the image it repeats and no file. Throws
// QuorrelError (Io) when the folder cannot be made or a file cannot be written; the images written
// before it stay, with their paths.
void write_extracted_images(const std::filesystem::path& directory, std::vector<types::ExtractedImage>& images);

}  // namespace quorrel::parser

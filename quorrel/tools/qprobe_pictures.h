// qprobe's picture commands: a document's images as extraction sees them, and a page's graphic
// primitives and vector graphics.
#pragma once

namespace qprobe {

// qprobe images <file> [--out <dir>]: every page's image references, then the extracted images
// with their duplicates; with --out each image that is not a duplicate is written there.
int images(int argc, char** argv);

// qprobe graphics <file> <page> [--vector]: the page's graphic primitives, or its vector graphics.
int graphics(int argc, char** argv);

}  // namespace qprobe

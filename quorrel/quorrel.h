// quorrel: the document parsing library. It reads a PDF's pages through the PDFium wrapper
// (`quorrel::pdfium`) and turns them into text items, projected text, tables and Markdown.
//
// Modules (one folder each, namespace `quorrel::<module>`):
//   types/      the records the stages pass on (text items, images, annotations, structure, pages,
//               projected lines, regions, parsed pages)
//   extract/    a document's pages as page records (driver.h): text items, images, vector graphics,
//               annotations, form fields and structure tree of each page
//   projection/ text laid out on a character grid, reading order
//   bidi/       the writing direction of text pieces (right-to-left scripts)
//   ocr/        recognition engines (tesseract/, http_simple/) and their interface
//   error/      `QuorrelError`, the errors every stage reports
//   config/     `QuorrelConfig`, the parser's settings
//   text_clip/  which characters a page's rectangular clipping paths hide
//   tex_math/   the entry points of the TeX math reconstruction (fonts, formulas of a page)
//   glyph_names/ text from PostScript glyph names, and the Latin ligature expansion
//   font_cmap/  an embedded font's cmap read backwards, from glyph to code point
//   glyph_resolver/ the interface that recognises a glyph by its outline
//   font_db_resolver/ that interface over the glyph-shape database (shard files by BLAKE3 hash)
//   markdown_layout/ page blocks (blocks/), paragraph text helpers (paragraphs/), the table debug
//                switches (flags/), table detection (tables/: ruled grids, its building
//                blocks and text-table runs) and tables the region cut split, fused again
//                (cross_region/)
//   ocr_merge/  which pages need OCR and why (page complexity, garbled native text), their
//               rasters for the OCR engine, the pool that recognises them (ocr_pool.h), and the
//               recognised words merged into the pages (merge_ocr_results.h); whether a projected
//               page's layout is complex (layout_complexity.h)
//   stages/     the parse pipeline's stages over an open document (page complexity, the OCR merge,
//               projection of every page, layout complexity of a projected page, its tables as one
//               region with the split ones fused again, its blocks and Markdown, duplicate
//               images' references rewritten, recognised boxes turned back, the XFA packets) and
//               the OCR window (ocr_window.h) that renders and recognises the pages needing OCR
//   layout/     a page's blocks as the parse result reports them (`LayoutBlock`, `LayoutCell`),
//               their boxes fitted to the extracted text and cut to the page (blocks_for_page.h)
//   parser/     the parser (quorrel.h), what it derives from its settings (the OCR render
//               options), its layout outputs (apply_layout.h), the image files it writes and the
//               batch session that parses a long document a window of pages at a time
//               (parse_session.h)
//   figure_cluster/ the figures a page draws with vector graphics, as rectangles
//   search/     a phrase found in a page's text items, across items and lines
//   screenshots/ pages rendered to PNG, with whether each is one solid colour and the solid
//               rectangles and lines on it
//   document_metadata/ raw-file forensics: update markers, the trailer's /ID pair, the catalog's
//               XMP, and PDFium's dates, version, encryption and signatures
//   acroform_repair/ an /AcroForm appended for form widgets no form lists, so PDFium sees them
//   conversion/ any input made into a PDF PDFium opens: office documents through LibreOffice,
//               images through our own one-page PDF writer, kept in temporary folders while open
#pragma once

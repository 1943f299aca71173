// Types of the quorrel-napi add-on: the classes Quorrel and ParseSession, the function searchItems
// and every record that crosses between JavaScript and the add-on.
//
// Conventions the types follow:
// - A property marked optional is one the add-on leaves out when it has no value; it never sets
//   it to null or undefined. On input an optional property may be missing or undefined, but null
//   is an error.
// - An optional argument may be left out, undefined or null.
// - Numbers the add-on reads as unsigned 32-bit integers drop their fraction and wrap (-1 becomes
//   4294967295); coordinates and sizes pass through 32-bit floats (0.1 comes back as
//   0.10000000149011612).
// - Failures are Errors whose `code` is the Node-API status name ("InvalidArg", "GenericFailure",
//   ...): synchronous members throw them, asynchronous ones reject with them, except that an
//   argument of the wrong type throws at the call. A failure of the parsing library also has a
//   `kind` and often a `reason` (QuorrelFailure).
/// <reference types="node" />

/** A document: a path in the file system, or the file's bytes (copied at the call). */
export type DocumentInput = string | Buffer;

// ---------------------------------------------------------------------------------------------
// Failures

/** Which of the parsing library's errors a failure is; its message starts with the matching
 * prefix ("PDF error: ", "IO error: ", "JSON error: ", "image error: ", "OCR failed: ",
 * "conversion error: ", "invalid config: "; none for "Message"). */
export type QuorrelErrorKind = 'Pdf' | 'Io' | 'Json' | 'Image' | 'Ocr' | 'Conversion' | 'InvalidConfig' | 'Message';

/** The cause of a "Pdf" failure: what PDFium could not do. "LibraryUnavailable": PDFium itself
 * could not be loaded (the message names every place it was looked for). */
export type PdfFailureReason =
  | 'Unknown'
  | 'FileNotFound'
  | 'InvalidFormat'
  | 'PasswordRequired'
  | 'IncorrectPassword'
  | 'UnsupportedSecurity'
  | 'PageNotFound'
  | 'OperationFailed'
  | 'LibraryUnavailable';

/** An Error the add-on throws or rejects with. */
export interface QuorrelFailure extends Error {
  /** The Node-API status name: "GenericFailure" for every failure of the parsing library; the
   * expected type ("StringExpected", "ObjectExpected", ...) or "InvalidArg" for an argument. */
  code?: string;
  /** On a failure of the parsing library only: which of its errors. */
  kind?: QuorrelErrorKind;
  /** Where the cause has a name: PDFium's for a "Pdf" failure, the system's error name for an
   * "Io" one ("ENOENT": no such file, "EISDIR": a folder, "EACCES": not readable). A missing
   * PDF is "FileNotFound", a missing file of another type "ENOENT". */
  reason?: PdfFailureReason | `E${string}`;
}

// ---------------------------------------------------------------------------------------------
// Configuration

/** Fractions of the page cut away at each edge: top and bottom of its height, left and right of its width. */
export interface JsCropBox {
  top: number;
  right: number;
  bottom: number;
  left: number;
}

/** A page's rotation, in degrees, to undo before parsing. */
export interface JsPageOrientationCorrection {
  page: number;
  angle: number;
}

/** Output formats a configuration accepts; "md" is reported back as "markdown". */
export type OutputFormat = 'json' | 'text' | 'markdown' | 'md';

/** How images appear in the Markdown; "none" is reported back as "off". */
export type ImageMode = 'off' | 'none' | 'placeholder' | 'embed';

/** A parser's settings; every one is optional and an absent one keeps its default. */
export interface JsQuorrelConfig {
  /** Tesseract language codes joined by "+"; default "eng". */
  ocrLanguage?: string;
  ocrEnabled?: boolean;
  /** An OCR server to use in place of Tesseract. */
  ocrServerUrl?: string;
  /** HTTP headers sent to the OCR server, name to value. */
  ocrServerHeaders?: Record<string, string>;
  tessdataPath?: string;
  /** At most this many pages are parsed, by `parse` and by a batch session; default 1000. Pages
   * beyond it are left out without an error: the result's `totalPages` then exceeds
   * `pages.length`, and a line on standard error (unless `quiet`) says so. */
  maxPages?: number;
  /** Pages to parse, as "1,3-5". */
  targetPages?: string;
  extractScreenshots?: boolean;
  /** Skip a page that fails (listed in `pageErrors`) in place of failing the call. */
  continueOnPageError?: boolean;
  /** Resolution of screenshots and OCR rasters; default 150. */
  dpi?: number;
  outputFormat?: OutputFormat;
  preserveVerySmallText?: boolean;
  password?: string;
  /** No timing lines on standard error. */
  quiet?: boolean;
  numWorkers?: number;
  imageMode?: ImageMode;
  extractImages?: boolean;
  imageOutputDir?: string;
  extractLinks?: boolean;
  keepHeadersFooters?: boolean;
  extractAnnotations?: boolean;
  extractBlocks?: boolean;
  extractFormFields?: boolean;
  extractStructureTree?: boolean;
  extractXfaPackets?: boolean;
  extractDocumentMetadata?: boolean;
  extractContentBounds?: boolean;
  detectScreenshotRects?: boolean;
  renderFormFields?: boolean;
  ocrFailureFatal?: boolean;
  /** Delays in milliseconds after which a slow OCR request is sent again. */
  ocrHedgeDelaysMs?: number[];
  emitWordBoxes?: boolean;
  extractTextMetadata?: boolean;
  cropBox?: JsCropBox;
  skipDiagonalText?: boolean;
  pageOrientationCorrections?: JsPageOrientationCorrection[];
  includeComplexity?: boolean;
  extractVectorGraphics?: boolean;
}

/** The settings the `config` accessor reports only when they are set. */
export type JsQuorrelConfigUnsetSettings =
  | 'ocrServerUrl'
  | 'ocrServerHeaders'
  | 'tessdataPath'
  | 'targetPages'
  | 'password'
  | 'imageOutputDir'
  | 'cropBox';

/** A parser's effective settings as the `config` accessor reports them. */
export type JsQuorrelConfigReport = Required<
  Omit<JsQuorrelConfig, JsQuorrelConfigUnsetSettings | 'outputFormat' | 'imageMode'>
> &
  Pick<JsQuorrelConfig, JsQuorrelConfigUnsetSettings> & {
    outputFormat: 'json' | 'text' | 'markdown';
    imageMode: 'off' | 'placeholder' | 'embed';
  };

// ---------------------------------------------------------------------------------------------
// Text items and pages handed in

/** One word of a text item, in page points. */
export interface JsWordBox {
  text: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

/**
 * One positioned run of text, in page points with the origin at the top left. Result pages carry
 * the font metrics, colours, `mcid`, `charCodes` and the two flags only with `extractTextMetadata`,
 * and `words` is empty unless `emitWordBoxes` is set or the output format is Markdown.
 */
export interface JsTextItem {
  text: string;
  x: number;
  y: number;
  width: number;
  height: number;
  fontName?: string;
  fontSize?: number;
  fontHeight?: number;
  fontAscent?: number;
  fontDescent?: number;
  fontWeight?: number;
  textWidth?: number;
  fontIsBuggy?: boolean;
  mcid?: number;
  fillColor?: string;
  strokeColor?: string;
  charCodes?: number[];
  trailingSpaceGenerated?: boolean;
  confidence?: number;
  rotation?: number;
  /** Word boxes; read on input but not used. */
  words: JsWordBox[];
}

/** One vector graphic of a page handed to `parsePages`; a kind other than "rect" or "stroke" is dropped. */
export interface JsGraphic {
  kind: 'rect' | 'stroke' | (string & {});
  x1?: number;
  y1?: number;
  x2?: number;
  y2?: number;
  x?: number;
  y?: number;
  width?: number;
  height?: number;
  hasFill?: boolean;
  hasStroke?: boolean;
  fillColor?: string;
  strokeColor?: string;
  lineWidth?: number;
}

/** A page the caller extracted itself, laid out by `parsePages`. */
export interface JsPageInput {
  pageNumber: number;
  pageWidth: number;
  pageHeight: number;
  textItems: JsTextItem[];
  graphics?: JsGraphic[];
}

// ---------------------------------------------------------------------------------------------
// Page details

/** A rectangle in page points. */
export interface JsAnnotationRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface JsFormField {
  id: string;
  fieldType: string;
  page: number;
  annotationIndex: number;
  widgetIndex: number;
  objectNumber?: number;
  name?: string;
  alternateName?: string;
  value?: string;
  exportValue?: string;
  fieldFlags: number;
  controlCount?: number;
  controlIndex?: number;
  checked?: boolean;
  rect?: JsAnnotationRect;
  options: string[];
  selectedOptions: string[];
}

export interface JsDocumentAnnotation {
  subtype: string;
  contents?: string;
  created?: string;
  modified?: string;
  title?: string;
  rect?: JsAnnotationRect;
  quadpointRects: JsAnnotationRect[];
  uri?: string;
}

/** One attribute of a structure element; exactly one of the three values is set. */
export interface JsStructureAttribute {
  name: string;
  booleanValue?: boolean;
  numberValue?: number;
  stringValue?: string;
}

export interface JsStructureTreeElement {
  elementType: string;
  id?: string;
  actualText?: string;
  altText?: string;
  title?: string;
  attributes: JsStructureAttribute[];
  markedContentIds: number[];
  children: JsStructureTreeElement[];
  annotations: JsDocumentAnnotation[];
}

export interface JsStructureTree {
  roots: JsStructureTreeElement[];
}

export interface JsVectorShape {
  bbox: JsAnnotationRect;
  stroke: boolean;
  strokeColor?: string;
  fill: boolean;
  fillColor?: string;
  hasCurve: boolean;
}

export interface JsVectorLine {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
  stroke: boolean;
  strokeWidth?: number;
  strokeColor?: string;
  fill: boolean;
  fillColor?: string;
}

export interface JsVectorGraphics {
  shapes: JsVectorShape[];
  lines: JsVectorLine[];
}

export interface JsXfaPacket {
  index: number;
  name?: string;
  /** The packet's length in bytes, also when its content is left out. */
  contentLength: number;
  content?: string;
}

export interface JsExtractedImage {
  id: string;
  name: string;
  path?: string;
  page: number;
  bbox: JsAnnotationRect;
  width: number;
  height: number;
  rotation: number;
  format: string;
  duplicateOf?: string;
  /** A copy of the image's bytes, possibly empty. */
  bytes: Buffer;
}

/** What the raw file tells about the document; every property only when found. */
export interface JsDocumentMetadata {
  creationDate?: string;
  modDate?: string;
  fileVersion?: number;
  isEncrypted?: boolean;
  securityHandlerRevision?: number;
  permissions?: number;
  eofSectionCount?: number;
  startxrefCount?: number;
  trailerIdPairDiffers?: boolean;
  rawFileSize?: number;
  xmp?: string;
  xmpTruncated?: boolean;
  signatureCount?: number;
  signatureByteRangeReachesEof?: boolean;
}

// ---------------------------------------------------------------------------------------------
// Layout and complexity

export type LayoutBlockKind =
  | 'heading'
  | 'paragraph'
  | 'list_item'
  | 'code'
  | 'table'
  | 'merged_table'
  | 'grid_fallback'
  | 'rule'
  | 'figure';

export interface JsLayoutCell {
  text: string;
  bbox?: JsAnnotationRect;
}

export interface JsLayoutBlock {
  kind: LayoutBlockKind;
  text?: string;
  level?: number;
  bold: boolean;
  italic: boolean;
  ordered?: boolean;
  marker?: string;
  lines?: string[];
  lang?: string;
  header?: JsLayoutCell[];
  rows?: JsLayoutCell[][];
  id?: string;
  format?: string;
  bbox?: JsAnnotationRect;
}

/** Why a page needs OCR, or why its layout is complex. */
export type ComplexityReason =
  | 'scanned'
  | 'no-text'
  | 'sparse-text'
  | 'embedded-images'
  | 'garbled'
  | 'vector-text'
  | 'annotation-text'
  | 'invisible-text-layer'
  | 'multi-column'
  | 'table-likely'
  | 'dense-graphics';

export interface JsLayoutComplexityStats {
  columnCount: number;
  ruledTableCount: number;
  ruledTableCoverage: number;
  textTableRunCount: number;
  figureCount: number;
  figureCoverage: number;
  isComplex: boolean;
  reasons: Array<'multi-column' | 'table-likely' | 'dense-graphics'>;
}

export interface JsPageComplexityStats {
  pageNumber: number;
  textLength: number;
  textCoverage: number;
  hasSubstantialImages: boolean;
  imageBlockCount: number;
  imageCoverage: number;
  largestImageCoverage: number;
  fullPageImage: boolean;
  uncoveredVectorArea?: number;
  isGarbled: boolean;
  pageArea: number;
  needsOcr: boolean;
  reasons: ComplexityReason[];
  layout?: JsLayoutComplexityStats;
}

// ---------------------------------------------------------------------------------------------
// Results

/** A solid rectangle or line found on a screenshot. */
export interface JsScreenshotRect {
  x: number;
  y: number;
  width: number;
  height: number;
  color: string;
  isLine: boolean;
}

/** One rendered page. */
export interface JsScreenshotResult {
  pageNum: number;
  /** Pixels. */
  width: number;
  height: number;
  /** The PNG file's bytes. */
  imageBuffer: Buffer;
  isSolidFill: boolean;
  rects: JsScreenshotRect[];
}

/** A page that failed and was skipped (with `continueOnPageError`). */
export interface JsPageError {
  pageNum: number;
  message: string;
}

/** One parsed page; the optional records are there when their extraction switch is on. */
export interface JsParsedPage {
  pageNum: number;
  pageLabel?: string;
  width: number;
  height: number;
  contentBounds?: JsAnnotationRect;
  text: string;
  markdown: string;
  textItems: JsTextItem[];
  complexity?: JsPageComplexityStats;
  vectorGraphics?: JsVectorGraphics;
  annotations?: JsDocumentAnnotation[];
  blocks?: JsLayoutBlock[];
  formFields?: JsFormField[];
  structureTree?: JsStructureTree;
}

export interface JsParseResult {
  /** The document's page count: larger than `pages.length` when `maxPages` or `targetPages` left
   * pages out. */
  totalPages: number;
  pages: JsParsedPage[];
  pageErrors: JsPageError[];
  /** The whole document's text. */
  text: string;
  images: JsExtractedImage[];
  screenshots: JsScreenshotResult[];
  imageErrorCount: number;
  formType?: number;
  creator?: string;
  producer?: string;
  docMeta?: JsDocumentMetadata;
  xfaPackets?: JsXfaPacket[];
}

/** One window of pages of a batch session, `startPage` to `endPage` included. */
export interface JsParseBatch {
  startPage: number;
  endPage: number;
  result: JsParseResult;
}

// ---------------------------------------------------------------------------------------------
// The exports

/** A parser made from one configuration; it never changes. */
export class Quorrel {
  constructor(config?: JsQuorrelConfig | null);

  /** The effective configuration, as a new object on every read. */
  readonly config: JsQuorrelConfigReport;

  /** Parses a PDF, an office document (through LibreOffice) or an image: the pages `targetPages`
   * selects (every page without it), at most `maxPages` of them (1000 unless set). Pages past
   * `maxPages` are left out without an error; compare the result's `totalPages` with
   * `pages.length`. Standard error gets a line saying so unless `quiet`. Rejects with a
   * QuorrelFailure. */
  parse(input: DocumentInput): Promise<JsParseResult>;

  /** Lays out pages extracted elsewhere, synchronously; opens no file. */
  parsePages(pages: JsPageInput[]): JsParseResult;

  /** How complex each page is and whether it needs OCR, without parsing it in full. */
  isComplex(input: DocumentInput): Promise<JsPageComplexityStats[]>;

  /** Renders the given page numbers (every page when left out) as PNGs. */
  screenshot(input: DocumentInput, pages?: number[] | null): Promise<JsScreenshotResult[]>;

  /** Opens a session that parses the document `batchSize` pages at a time (default 25). Its
   * batches end at page `maxPages` (1000 unless set) even when the document's `totalPages` goes on;
   * standard error gets a line saying so unless `quiet`. Rejects with a QuorrelFailure. */
  openBatchSession(input: DocumentInput, batchSize?: number | null): Promise<ParseSession>;
}

/** A document parsed a window of pages at a time; made only by `Quorrel.openBatchSession`. */
export class ParseSession {
  private constructor();

  /** The document's page count, also after `close`. */
  readonly totalPages: number;

  /** Parses the next window of pages; null when every page up to `maxPages` has been parsed. */
  nextBatch(): Promise<JsParseBatch | null>;

  /** Releases the document and its temporary files; closing again does nothing. */
  close(): Promise<void>;
}

/** The places where `query` occurs in the items, one new item per hit (case-insensitive unless asked). */
export function searchItems(items: JsTextItem[], query: string, caseSensitive?: boolean | null): JsTextItem[];

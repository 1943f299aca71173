// A program written against the package's types: every export, member and record in use. Checked
// with `tsc --strict --noEmit`, never run. Each `@ts-expect-error` line must really be an error.
import { readFileSync } from 'node:fs';
import { ParseSession, Quorrel, searchItems } from '../..';
import type {
  ComplexityReason,
  DocumentInput,
  JsAnnotationRect,
  JsCropBox,
  JsDocumentAnnotation,
  JsDocumentMetadata,
  JsExtractedImage,
  JsFormField,
  JsGraphic,
  JsLayoutBlock,
  JsLayoutCell,
  JsLayoutComplexityStats,
  JsPageComplexityStats,
  JsPageError,
  JsPageInput,
  JsPageOrientationCorrection,
  JsParseBatch,
  JsParsedPage,
  JsParseResult,
  JsQuorrelConfig,
  JsQuorrelConfigReport,
  JsScreenshotRect,
  JsScreenshotResult,
  JsStructureAttribute,
  JsStructureTree,
  JsStructureTreeElement,
  JsTextItem,
  JsVectorGraphics,
  JsVectorLine,
  JsVectorShape,
  JsWordBox,
  JsXfaPacket,
  LayoutBlockKind,
  PdfFailureReason,
  QuorrelErrorKind,
  QuorrelFailure,
} from '../..';

const cropBox: JsCropBox = { top: 0.1, right: 0, bottom: 0.1, left: 0 };
const correction: JsPageOrientationCorrection = { page: 2, angle: 90 };
const config: JsQuorrelConfig = {
  ocrLanguage: 'eng+deu',
  ocrEnabled: true,
  ocrServerUrl: 'http://127.0.0.1:8080/ocr',
  ocrServerHeaders: { Authorization: 'Bearer token' },
  tessdataPath: '/usr/share/tesseract-ocr/5/tessdata',
  maxPages: 100,
  targetPages: '1-3,5',
  extractScreenshots: false,
  continueOnPageError: true,
  dpi: 150,
  outputFormat: 'md',
  preserveVerySmallText: false,
  password: 'secret',
  quiet: true,
  numWorkers: 2,
  imageMode: 'placeholder',
  extractImages: false,
  imageOutputDir: '/tmp/images',
  extractLinks: true,
  keepHeadersFooters: false,
  extractAnnotations: true,
  extractBlocks: true,
  extractFormFields: true,
  extractStructureTree: true,
  extractXfaPackets: true,
  extractDocumentMetadata: true,
  extractContentBounds: true,
  detectScreenshotRects: true,
  renderFormFields: true,
  ocrFailureFatal: false,
  ocrHedgeDelaysMs: [250, 500],
  emitWordBoxes: true,
  extractTextMetadata: true,
  cropBox,
  skipDiagonalText: true,
  pageOrientationCorrections: [correction],
  includeComplexity: true,
  extractVectorGraphics: true,
};

const quorrel = new Quorrel(config);
new Quorrel();
new Quorrel(null);

const report: JsQuorrelConfigReport = quorrel.config;
const dpi: number = report.dpi;
const format: 'json' | 'text' | 'markdown' = report.outputFormat;
const password: string | undefined = report.password;

const word: JsWordBox = { text: 'Hello', x: 72, y: 72, width: 30, height: 12 };
const item: JsTextItem = {
  text: 'Hello world',
  x: 72,
  y: 72,
  width: 60,
  height: 12,
  fontName: 'Helvetica',
  fontSize: 12,
  fontHeight: 12,
  fontAscent: 9,
  fontDescent: -3,
  fontWeight: 400,
  textWidth: 60,
  fontIsBuggy: false,
  mcid: 1,
  fillColor: '#000000',
  strokeColor: '#000000',
  charCodes: [72, 101],
  trailingSpaceGenerated: false,
  confidence: 0.9,
  rotation: 0,
  words: [word],
};
const graphics: JsGraphic[] = [
  { kind: 'rect', x: 10, y: 20, width: 30, height: 40, hasFill: true, hasStroke: false, fillColor: '#ff0000' },
  { kind: 'stroke', x1: 0, y1: 5, x2: 100, y2: 5, lineWidth: 1, strokeColor: '#000000' },
];
const pageInput: JsPageInput = { pageNumber: 1, pageWidth: 612, pageHeight: 792, textItems: [item], graphics };

const hits: JsTextItem[] = searchItems([item], 'world');
searchItems([item], 'World', true);
searchItems([item], 'World', null);

function rect(r: JsAnnotationRect): number {
  return r.x + r.y + r.width + r.height;
}

function cells(block: JsLayoutBlock): JsLayoutCell[] {
  return [...(block.header ?? []), ...(block.rows ?? []).flat()];
}

function describeBlock(block: JsLayoutBlock): string {
  const kind: LayoutBlockKind = block.kind;
  const parts = [kind, block.text, block.marker, block.lang, block.id, block.format, ...(block.lines ?? [])];
  const flags = [block.bold, block.italic, block.ordered ?? false];
  return `${parts.join(' ')} ${flags.join(' ')} ${block.level ?? 0} ${cells(block).map((c) => c.text).join('|')} ${
    block.bbox ? rect(block.bbox) : 0
  }`;
}

function describeLayout(layout: JsLayoutComplexityStats): string {
  return [
    layout.columnCount,
    layout.ruledTableCount,
    layout.ruledTableCoverage,
    layout.textTableRunCount,
    layout.figureCount,
    layout.figureCoverage,
    layout.isComplex,
    ...layout.reasons,
  ].join(' ');
}

function describeComplexity(stats: JsPageComplexityStats): string {
  const reasons: ComplexityReason[] = stats.reasons;
  return [
    stats.pageNumber,
    stats.textLength,
    stats.textCoverage,
    stats.hasSubstantialImages,
    stats.imageBlockCount,
    stats.imageCoverage,
    stats.largestImageCoverage,
    stats.fullPageImage,
    stats.uncoveredVectorArea ?? 'none',
    stats.isGarbled,
    stats.pageArea,
    stats.needsOcr,
    reasons.join(','),
    stats.layout ? describeLayout(stats.layout) : 'no layout',
  ].join(' ');
}

function describeAnnotation(a: JsDocumentAnnotation): string {
  const quads = a.quadpointRects.map(rect);
  return [a.subtype, a.contents, a.created, a.modified, a.title, a.uri, a.rect && rect(a.rect), ...quads].join(' ');
}

function describeField(f: JsFormField): string {
  return [
    f.id, f.fieldType, f.page, f.annotationIndex, f.widgetIndex, f.objectNumber, f.name, f.alternateName, f.value,
    f.exportValue, f.fieldFlags, f.controlCount, f.controlIndex, f.checked, f.rect && rect(f.rect),
    ...f.options, ...f.selectedOptions,
  ].join(' ');
}

function describeAttribute(a: JsStructureAttribute): string {
  return `${a.name}=${a.booleanValue ?? a.numberValue ?? a.stringValue}`;
}

function describeElement(e: JsStructureTreeElement): string {
  return [
    e.elementType, e.id, e.actualText, e.altText, e.title, ...e.attributes.map(describeAttribute),
    ...e.markedContentIds, ...e.children.map(describeElement), ...e.annotations.map(describeAnnotation),
  ].join(' ');
}

function describeTree(tree: JsStructureTree): string {
  return tree.roots.map(describeElement).join('\n');
}

function describeShape(s: JsVectorShape): string {
  return [rect(s.bbox), s.stroke, s.strokeColor, s.fill, s.fillColor, s.hasCurve].join(' ');
}

function describeLine(l: JsVectorLine): string {
  return [l.x1, l.y1, l.x2, l.y2, l.stroke, l.strokeWidth, l.strokeColor, l.fill, l.fillColor].join(' ');
}

function describeGraphics(g: JsVectorGraphics): string {
  return [...g.shapes.map(describeShape), ...g.lines.map(describeLine)].join('\n');
}

function describeItem(t: JsTextItem): string {
  const words = t.words.map((w: JsWordBox) => `${w.text}@${w.x},${w.y},${w.width},${w.height}`);
  return [
    t.text, t.x, t.y, t.width, t.height, t.fontName, t.fontSize, t.fontHeight, t.fontAscent, t.fontDescent,
    t.fontWeight, t.textWidth, t.fontIsBuggy, t.mcid, t.fillColor, t.strokeColor, ...(t.charCodes ?? []),
    t.trailingSpaceGenerated, t.confidence, t.rotation, ...words,
  ].join(' ');
}

function describePage(page: JsParsedPage): string {
  return [
    page.pageNum,
    page.pageLabel,
    page.width,
    page.height,
    page.contentBounds && rect(page.contentBounds),
    page.text,
    page.markdown,
    ...page.textItems.map(describeItem),
    page.complexity && describeComplexity(page.complexity),
    page.vectorGraphics && describeGraphics(page.vectorGraphics),
    ...(page.annotations ?? []).map(describeAnnotation),
    ...(page.blocks ?? []).map(describeBlock),
    ...(page.formFields ?? []).map(describeField),
    page.structureTree && describeTree(page.structureTree),
  ].join('\n');
}

function describeScreenshot(s: JsScreenshotResult): string {
  const rects = s.rects.map((r: JsScreenshotRect) => `${r.x},${r.y},${r.width},${r.height} ${r.color} ${r.isLine}`);
  const png: Buffer = s.imageBuffer;
  return `${s.pageNum} ${s.width}x${s.height} ${png.length} ${s.isSolidFill} ${rects.join(';')}`;
}

function describeImage(i: JsExtractedImage): string {
  const bytes: Buffer = i.bytes;
  return [
    i.id, i.name, i.path, i.page, rect(i.bbox), i.width, i.height, i.rotation, i.format, i.duplicateOf, bytes.length,
  ].join(' ');
}

function describeMetadata(m: JsDocumentMetadata): string {
  return [
    m.creationDate, m.modDate, m.fileVersion, m.isEncrypted, m.securityHandlerRevision, m.permissions,
    m.eofSectionCount, m.startxrefCount, m.trailerIdPairDiffers, m.rawFileSize, m.xmp, m.xmpTruncated,
    m.signatureCount, m.signatureByteRangeReachesEof,
  ].join(' ');
}

function describeResult(result: JsParseResult): string {
  const errors = result.pageErrors.map((e: JsPageError) => `${e.pageNum}: ${e.message}`);
  const packets = (result.xfaPackets ?? []).map(
    (p: JsXfaPacket) => `${p.index} ${p.name} ${p.contentLength} ${p.content}`,
  );
  return [
    result.totalPages,
    ...result.pages.map(describePage),
    ...errors,
    result.text,
    ...result.images.map(describeImage),
    ...result.screenshots.map(describeScreenshot),
    result.imageErrorCount,
    result.formType,
    result.creator,
    result.producer,
    result.docMeta && describeMetadata(result.docMeta),
    ...packets,
  ].join('\n');
}

async function main(): Promise<void> {
  const path: DocumentInput = 'document.pdf';
  const bytes: DocumentInput = readFileSync('document.pdf');

  const parsed: JsParseResult = await quorrel.parse(path);
  describeResult(parsed);
  describeResult(await quorrel.parse(bytes));
  describeResult(quorrel.parsePages([pageInput]));

  const complexity: JsPageComplexityStats[] = await quorrel.isComplex(path);
  complexity.map(describeComplexity);

  const shots: JsScreenshotResult[] = await quorrel.screenshot(bytes, [1, 2]);
  shots.map(describeScreenshot);
  await quorrel.screenshot(path);
  await quorrel.screenshot(path, null);

  const session: ParseSession = await quorrel.openBatchSession(path, 10);
  await quorrel.openBatchSession(bytes);
  const total: number = session.totalPages;
  for (let batch: JsParseBatch | null = await session.nextBatch(); batch; batch = await session.nextBatch()) {
    console.log(batch.startPage, batch.endPage, total, describeResult(batch.result));
  }
  const closed: void = await session.close();
  console.log(dpi, format, password, hits.length, closed);

  await quorrel.parse('missing.docx').catch((error: unknown) => {
    const failure = error as QuorrelFailure;
    const kind: QuorrelErrorKind | undefined = failure.kind;
    const locked: PdfFailureReason = 'PasswordRequired';
    const missing = failure.reason === 'FileNotFound' || failure.reason === 'ENOENT';
    console.log(failure.code, kind, failure.reason === locked, missing, failure.message);
  });
}

void main();

// What the types refuse.
// @ts-expect-error the input is a path or a Buffer
void quorrel.parse(42);
// @ts-expect-error a misspelt setting
new Quorrel({ ocrEnabeld: true });
// @ts-expect-error an output format the add-on does not know
new Quorrel({ outputFormat: 'Markdown' });
// @ts-expect-error sessions are made only by openBatchSession
new ParseSession();
// @ts-expect-error the accessor is read-only
quorrel.config = report;
// @ts-expect-error a text item needs its words
searchItems([{ text: 'a', x: 0, y: 0, width: 1, height: 1 }], 'a');

// PDF incremental writer: what this module offers.
//   pdf_syntax.h            ZyvOCRPdfSyntax: Value, Reference, Parser, serialize, Failure
//   pdf_limits.h            ZyvOCRPdfLimits: every bound on input and output
//   incremental_document.h  ZyvOCRPdfIncrementalDocument: the strict reader of classic
//                           cross-reference PDFs and the incremental-update writer with overlays
#pragma once

#include "ZyvOCRHelper/pdf-writer/incremental_document.h"
#include "ZyvOCRHelper/pdf-writer/pdf_limits.h"
#include "ZyvOCRHelper/pdf-writer/pdf_syntax.h"

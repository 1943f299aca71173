// Class `Quorrel`: one parser made from one configuration. Its asynchronous members (`parse`,
// `isComplex`, `screenshot`, `openBatchSession`) convert their arguments at the call and run as
// tasks; `parsePages` and the `config` accessor run on the JavaScript thread.
#pragma once

#include "quorrel-napi/src/napi.h"
#include "quorrel/config/quorrel_config.h"
#include "quorrel/parser/quorrel.h"

namespace quorrel_napi {

// The native state of an instance: the parser and the configuration it was made from, which the
// `config` accessor reports and every result conversion reads.
struct Quorrel {
  explicit Quorrel(quorrel::config::QuorrelConfig configuration)
      : config(configuration), parser(std::move(configuration)) {}

  quorrel::config::QuorrelConfig config;
  quorrel::parser::Quorrel parser;
};

// The class, for the module's exports.
napi_value define_quorrel_class(napi_env env);

}  // namespace quorrel_napi

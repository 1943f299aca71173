// Class `Quorrel`: one parser made from one configuration. Its asynchronous members (`parse`,
// `isComplex`, `screenshot`, `openBatchSession`) convert their arguments at the call and run as
// tasks; `parsePages` and the `config` accessor run on the JavaScript thread.
#pragma once

#include <memory>
#include <utility>

#include "quorrel-napi/src/napi.h"
#include "quorrel/config/quorrel_config.h"
#include "quorrel/parser/quorrel.h"

namespace quorrel_napi {

// The native state of an instance: the parser, which holds the configuration it was made from.
struct Quorrel {
  explicit Quorrel(quorrel::config::QuorrelConfig configuration) : parser(std::move(configuration)) {}

  quorrel::parser::Quorrel parser;
};

// The native instance of a `Quorrel` object; fails with the unwrap message for any other value.
std::shared_ptr<Quorrel> unwrap_quorrel(napi_env env, napi_value object);

// The class, for the module's exports.
napi_value define_quorrel_class(napi_env env);

}  // namespace quorrel_napi

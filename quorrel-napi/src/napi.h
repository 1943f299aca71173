// The one include of Node-API for the add-on: the C interface of Node-API version 8.
#pragma once

#define NAPI_VERSION 8
#include <node_api.h>

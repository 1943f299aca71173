# Two entry points for a fresh Debian 12 machine: `make run` and `make test`.
# Everything else here is a step of those two.
JOBS ?= $(shell nproc)
# ccache hits across clones in other folders: paths under the clone are hashed relative to it.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
FUZZ_SECONDS ?= 60
HELPER := build/dev/ZyvOCRHelper/ZyvOCRHelper
ZYVOCR := build/dev/ZyvOCRHelper/zyvocr

.PHONY: all bootstrap build run test test-dev test-asan test-fuzz build-asan build-fuzz clean

all: build

bootstrap:
	@scripts/bootstrap

build: bootstrap
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev -j $(JOBS)

run: build
	@scripts/run-sample $(HELPER)
	@echo "== zyvocr --input samples/sample-page.png"
	@$(ZYVOCR) --input samples/sample-page.png
	@echo "== zyvocr --input samples/sample-page.png --output build/dev/sample-page-searchable.pdf --force --silent"
	@$(ZYVOCR) --input samples/sample-page.png --output build/dev/sample-page-searchable.pdf --force --silent

test: build test-dev test-asan test-fuzz

test-dev: build
	@ctest --preset dev -j 4

build-asan: bootstrap
	@cmake --preset asan-ubsan >/dev/null
	@cmake --build --preset asan-ubsan -j $(JOBS)

test-asan: build-asan
	@ctest --preset asan-ubsan -j 4

build-fuzz: bootstrap
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)

test-fuzz: build-fuzz
	@scripts/run-fuzzers build/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build

# Two entry points for a fresh Debian 12 machine: `make run` and `make test`.
# Everything else here is a step of those two.
JOBS ?= $(shell nproc)
# ccache hits across clones in other folders: paths under the clone are hashed relative to it.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
FUZZ_SECONDS ?= 60
HELPER := build/dev/ZyvOCRHelper/ZyvOCRHelper
ZYVOCR := build/dev/ZyvOCRHelper/zyvocr
# Each timed stage adds a line here; `make test` ends with them as a table (scripts/stage-times).
export ZYV_STAGE_TIMES := $(CURDIR)/build/stage-times.tsv
TIMED := scripts/timed $(ZYV_STAGE_TIMES)

.PHONY: all bootstrap build run test test-stages test-dev test-asan test-fuzz build-asan build-fuzz clean

all: build

bootstrap:
	@scripts/bootstrap

build: bootstrap
	@cmake --preset dev >/dev/null
	@$(TIMED) "build dev" cmake --build --preset dev -j $(JOBS)

run: build
	@scripts/run-sample $(HELPER)
	@echo "== zyvocr --input samples/sample-page.png"
	@$(ZYVOCR) --input samples/sample-page.png
	@echo "== zyvocr --input samples/sample-page.png --output build/dev/sample-page-searchable.pdf --force --silent"
	@$(ZYVOCR) --input samples/sample-page.png --output build/dev/sample-page-searchable.pdf --force --silent

# The stages run in order; a failed one skips only the stages that need it (make -k), the table of
# their times comes last either way, and `make test` fails when any stage failed.
test:
	@rm -f $(ZYV_STAGE_TIMES)
	@status=0; $(MAKE) -k --no-print-directory test-stages || status=$$?; \
	  scripts/stage-times $(ZYV_STAGE_TIMES); exit $$status

test-stages: build test-dev test-asan test-fuzz

test-dev: build
	@$(TIMED) "ctest dev" ctest --preset dev -j 4

build-asan: bootstrap
	@cmake --preset asan-ubsan >/dev/null
	@$(TIMED) "build asan-ubsan" cmake --build --preset asan-ubsan -j $(JOBS)

test-asan: build-asan
	@$(TIMED) "ctest asan-ubsan" ctest --preset asan-ubsan -j 4

build-fuzz: bootstrap
	@cmake --preset fuzz >/dev/null
	@$(TIMED) "build fuzz" cmake --build --preset fuzz -j $(JOBS)

test-fuzz: build-fuzz
	@scripts/run-fuzzers build/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build

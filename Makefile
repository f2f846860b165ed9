# Tarnwick: every target installs what is missing first (scripts/install-deps).
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

.PHONY: all deps build test test-main test-asan fuzz bench demo install package clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DTARNWICK_WERROR=ON $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The tests run twice: a plain build, then a build with AddressSanitizer and
# UndefinedBehaviorSanitizer; then the fuzz targets replay their corpus and fuzz.
test: test-main test-asan fuzz

test-main: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DTARNWICK_SANITIZE=ON -DTARNWICK_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

fuzz: deps
	@scripts/run-fuzz $(FUZZ_BUILD)

bench: build
	@scripts/run-bench $(BUILD)

demo: build
	@scripts/demo $(BUILD)

# make install PREFIX=/opt/tarnwick; make package builds the Debian package in $(BUILD).
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)

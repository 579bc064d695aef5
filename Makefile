# The two commands: `make run` and `make test`. `make bench` for the figures,
# `make fuzz` for the fuzz targets, `make sanitize` for the sanitizer build,
# `make package` for the Debian package (build/velmar-studio_*.deb).
BUILD    ?= build
JOBS     ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 300
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure build run test package bench fuzz sanitize clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found. Quillpad needs one; run it under a virtual display:"; \
	  echo "  xvfb-run -a $(BUILD)/out/quillpad"; \
	  echo "or set DISPLAY to an X server and run 'make run' again."; \
	  exit 1; \
	fi
	@$(BUILD)/out/quillpad

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure

package: build
	@cd $(BUILD) && cpack -G DEB

bench: build
	@bash scripts/run-benchmarks.sh $(BUILD)

sanitize:
	@$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DSANITIZE=ON -DVELMAR_BENCH=OFF"

fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVELMAR_FUZZ=ON -DVELMAR_BENCH=OFF \
	  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@bash scripts/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) build-asan build-fuzz

# Two set-up commands: "make run" and "make test". Both install what is missing first.
JOBS ?= $(shell nproc 2>/dev/null || echo 4)
BUILD ?= build
CONFIG ?= RelWithDebInfo

.PHONY: all deps configure build run test sanitize bench clean fuzz

all: build

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(CONFIG) >/dev/null

build: configure
	@cmake --build $(BUILD) --parallel $(JOBS)

# only the program and the test ROM set it boots without the user's ROMs
run: configure
	@cmake --build $(BUILD) --parallel $(JOBS) --target nubo test_roms
	@./scripts/run.sh $(BUILD) $(ARGS)

test: build
	@cd $(BUILD) && ctest --output-on-failure --parallel $(JOBS) --timeout 300

# Address and undefined-behaviour sanitizers over the whole test run.
sanitize: deps
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNUBO_SANITIZE=ON >/dev/null
	@cmake --build build-asan --parallel $(JOBS)
	@cd build-asan && ctest --output-on-failure --parallel $(JOBS) --timeout 600

# The fuzz targets (fuzz/) with libFuzzer, AddressSanitizer and UBSan, in
# their own clang build; each runs FUZZ_SECONDS in parallel with the others.
FUZZ_SECONDS ?= 60
# FUZZ_TARGETS: the targets to run (all when empty); FUZZ_WORKERS: processes per target
FUZZ_TARGETS ?=
FUZZ_WORKERS ?= 1
FUZZ_BUILD ?= build-fuzz-clang
FUZZ_FLAGS = -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined \
	-fsanitize-coverage-ignorelist=$(CURDIR)/fuzz/coverage-ignore.txt
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUBO_FUZZ=ON \
		"-DCMAKE_C_FLAGS=$(FUZZ_FLAGS)" "-DCMAKE_CXX_FLAGS=$(FUZZ_FLAGS)" \
		"-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
	@cmake --build $(FUZZ_BUILD) --parallel $(JOBS) --target fuzz_targets
	@FUZZ_WORKERS=$(FUZZ_WORKERS) ./fuzz/run-fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

bench: build
	@for b in $(BUILD)/bench/*_bench; do [ -f "$$b" ] && [ -x "$$b" ] && "$$b"; done; true

clean:
	rm -rf $(BUILD) build-asan

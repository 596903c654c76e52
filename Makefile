# Two set-up commands: "make run" and "make test". Both install what is missing first.
JOBS ?= $(shell nproc 2>/dev/null || echo 4)
BUILD ?= build
CONFIG ?= RelWithDebInfo

.PHONY: all deps configure build run test sanitize bench clean

all: build

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(CONFIG) >/dev/null

build: configure
	@cmake --build $(BUILD) --parallel $(JOBS)

run: build
	@./scripts/run.sh $(BUILD) $(ARGS)

test: build
	@cd $(BUILD) && ctest --output-on-failure --parallel $(JOBS) --timeout 300

# Address and undefined-behaviour sanitizers over the whole test run.
sanitize: deps
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNUBO_SANITIZE=ON >/dev/null
	@cmake --build build-asan --parallel $(JOBS)
	@cd build-asan && ctest --output-on-failure --parallel $(JOBS) --timeout 600

bench: build
	@for b in $(BUILD)/bench/*_bench; do [ -f "$$b" ] && [ -x "$$b" ] && "$$b"; done; true

clean:
	rm -rf $(BUILD) build-asan

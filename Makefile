# Orva build entry points. `make demo` and `make test` work on a fresh Debian machine.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

# Debian packages the build, the tests and the front end need.
PACKAGES := build-essential cmake ninja-build pkg-config \
  libbullet-dev librecast-dev libenet-dev libcpp-httplib-dev nlohmann-json3-dev \
  libsqlite3-dev libpq-dev libsodium-dev libssl-dev libcurl4-openssl-dev \
  libgtest-dev libgmock-dev libbenchmark-dev \
  libglfw3-dev libgl-dev libepoxy-dev libtinygltf-dev libfreetype-dev fonts-dejavu-core libopenal-dev libimgui-dev libstb-dev xvfb xauth libgl1-mesa-dri python3 \
  libopus-dev postgresql clang redis-server libhiredis-dev

.PHONY: all deps build test demo bench fuzz fuzz-run check-sanitize check-sanitize-ci clean

all: build

# Installs only what is missing; `apt-get update` runs only when something is.
deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	else echo "deps: all packages present"; fi

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

demo: build
	$(BUILD)/apps/orva/orva sim --clients 4 --match-seconds 120

bench: build
	@echo "see bench/README.md for each benchmark's command"

# libFuzzer targets in a separate clang build with every library instrumented (tests/fuzz/README.md).
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DORVA_FUZZ=ON -DORVA_BENCH=OFF -DORVA_FRONT=OFF
	cmake --build build-fuzz -j $(JOBS) --target fuzz_all

# Each fuzz target for FUZZ_SECONDS on its seed corpus.
FUZZ_SECONDS ?= 60
fuzz-run: fuzz
	tests/fuzz/run.sh $(FUZZ_SECONDS)

# The suite under ASan+UBSan (clang), then the service tests under TSan; any report fails.
check-sanitize: deps
	JOBS=$(JOBS) tests/sanitize/run.sh

# The reduced pass CI runs: engine and net tests under ASan+UBSan, in the fuzz build's instrumented tree.
check-sanitize-ci: fuzz
	JOBS=$(JOBS) tests/sanitize/run.sh ci

clean:
	rm -rf $(BUILD) build-fuzz build-asan build-tsan

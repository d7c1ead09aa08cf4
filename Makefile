# Thin wrapper around CMake; binaries land in build/.
BUILD_DIR := build
SANITIZE_DIR := build/sanitize
WIN32_DIR := build-win32
WIN64_DIR := build-win64
DEB_DIR := build/deb
FUZZ_DIR := build/fuzz
# How long `make fuzz` runs each fuzzer; CI runs them for a few seconds.
FUZZ_SECONDS := 60
JOBS := $(shell nproc)
# The test shards and the Windows binaries' tests side by side, whatever the
# cores: the calls of the fax programs run at real time and mostly wait.
TEST_JOBS := 5
PREFIX ?= /usr/local

# Make's own "Entering directory" lines say nothing here: the builds run in
# their own directories anyway.
MAKEFLAGS += --no-print-directory

.PHONY: all build test fuzz demo bench deps install uninstall deb clean windows windows-build windows-for-test

all: build

# What building and running need; the targets that need more name their sets
# (scripts/install-deps says which packages each adds).
deps:
	@./scripts/install-deps

$(BUILD_DIR)/CMakeCache.txt: | deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# Without GoogleTest (a machine with only the first set) the build has no
# test binary; the tests are configured in again once it is there.
build: deps $(BUILD_DIR)/CMakeCache.txt
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The figures of the load test, which ctest keeps for a test that passed.
FIGURES = (grep -h "^load:" Testing/Temporary/LastTest.log || true)

# The Windows binaries are built before the tests, which run them under Wine.
# Both builds are configured again with the tests on: one made before
# GoogleTest was there (make demo) has none. A build without tests fails here.
test:
	@./scripts/install-deps all
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENTAR_TESTS=ON >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@$(MAKE) windows-for-test
	@cd $(BUILD_DIR) && ctest -j $(TEST_JOBS) --no-tests=error --output-on-failure && $(FIGURES)
	@cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=Debug -DZENTAR_SANITIZE=ON -DZENTAR_TESTS=ON >/dev/null
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@cd $(SANITIZE_DIR) && ctest -j $(TEST_JOBS) --no-tests=error --output-on-failure && $(FIGURES)

# zentar.exe for Windows, cross-compiled with mingw-w64: the 32-bit build
# (which runs on 64-bit Windows too) and the 64-bit one.
$(WIN32_DIR)/CMakeCache.txt:
	@cmake -S . -B $(WIN32_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DZENTAR_MINGW_ARCH=i686 \
	    -DCMAKE_BUILD_TYPE=Release >/dev/null

$(WIN64_DIR)/CMakeCache.txt:
	@cmake -S . -B $(WIN64_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DZENTAR_MINGW_ARCH=x86_64 \
	    -DCMAKE_BUILD_TYPE=Release >/dev/null

windows:
	@./scripts/install-deps windows
	@$(MAKE) windows-build

windows-build: $(WIN32_DIR)/CMakeCache.txt $(WIN64_DIR)/CMakeCache.txt
	@cmake --build $(WIN32_DIR) -j $(JOBS)
	@cmake --build $(WIN64_DIR) -j $(JOBS)

# Where the cross compilers cannot be had, the tests of the Windows binaries
# say they skip.
windows-for-test:
	@if command -v i686-w64-mingw32-g++-posix >/dev/null && command -v x86_64-w64-mingw32-g++-posix >/dev/null; then \
	    $(MAKE) windows-build; \
	else \
	    echo "make test: no mingw-w64 cross compilers, so no Windows build: its tests under Wine skip"; \
	fi

fuzz:
	@./scripts/install-deps fuzz
	@test -f $(FUZZ_DIR)/CMakeCache.txt || CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENTAR_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzzers
	@./scripts/run-fuzzers $(FUZZ_DIR) $(FUZZ_SECONDS)

# The two programs and the sample image, not the tests.
demo: deps $(BUILD_DIR)/CMakeCache.txt
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target zentar faxsvc sample_tiff
	@./scripts/demo $(BUILD_DIR)

# The build is configured for PREFIX, since the binaries and the systemd
# units name the places they are installed to; DESTDIR stages the files. The
# binaries go in stripped (the build keeps its own with their debug
# information), and the list of what went in is kept for uninstall, apart
# from the one each later install, a test's included, writes over.
install: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@DESTDIR=$(DESTDIR) cmake --install $(BUILD_DIR) --strip
	@cp $(BUILD_DIR)/install_manifest.txt $(BUILD_DIR)/installed_files.txt

uninstall:
	@DESTDIR=$(DESTDIR) cmake -DMANIFEST=$(BUILD_DIR)/installed_files.txt -P cmake/uninstall.cmake

# A package for /usr as Debian builds its packages (scripts/make-deb says how).
deb:
	@./scripts/install-deps deb
	@mkdir -p $(BUILD_DIR) && rm -f $(BUILD_DIR)/zentar_*.deb && cp $$(./scripts/make-deb . $(DEB_DIR) $(JOBS)) $(BUILD_DIR)/
	@ls $(BUILD_DIR)/zentar_*.deb

bench: build
	@./scripts/install-deps bench
	@cmake -S . -B $(BUILD_DIR) >/dev/null
	@cmake --build $(BUILD_DIR) --target bench

clean:
	rm -rf $(BUILD_DIR) $(WIN32_DIR) $(WIN64_DIR)

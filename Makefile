# SPDX-License-Identifier: MIT
# Thin wrapper over CMake and Ninja.
#
# Two build folders: $(BUILD) has every test and treats warnings as errors
# (make test, CI); $(REL_BUILD) has the program alone, optimised, without
# -Werror, so that a newer compiler's first new warning never stops a user's
# build (make, make run, make install, make deb).
BUILD ?= build
REL_BUILD ?= build-release
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all program configure build run test test-sanitize test-sanitize-e2e fuzz fuzz-build \
	bench install uninstall deb dist windows test-windows clean format format-check tidy coverage \
	web web-if-possible serve bench-web \
	check-layers lint-js lint-js-fix coverage-js

all: program

$(REL_BUILD)/build.ninja:
	cmake -S . -B $(REL_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DGUB_WERROR=OFF \
	  -DGUB_TESTS=OFF -DGUB_BENCH=OFF -DGUB_E2E=OFF $(CMAKE_FLAGS)

program: $(REL_BUILD)/build.ninja
	cmake --build $(REL_BUILD) -j $(JOBS)

run: program
	./$(REL_BUILD)/gub_isp

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DGUB_WERROR=ON $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Every test, then the unit and dialogue tests again under AddressSanitizer
# and UndefinedBehaviorSanitizer, and the end-to-end fault cases against the
# program built with them (any report fails the run). The browser tests run
# on the site make web builds (they skip without emscripten or a browser).
test: build web-if-possible
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) test-sanitize
	$(MAKE) test-windows

SAN_BUILD ?= build-sanitize
SAN_FLAGS = -O1 -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer

$(SAN_BUILD)/build.ninja:
	cmake -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_COMPILER=clang++ -DGUB_WERROR=ON -DGUB_BENCH=OFF -DGUB_E2E=OFF \
	  -DCMAKE_CXX_FLAGS="$(SAN_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(SAN_FLAGS)"

SAN_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The unit and dialogue tests, then the fuzz targets over their seed corpus,
# then the end-to-end fault cases.
test-sanitize: $(SAN_BUILD)/build.ninja
	cmake --build $(SAN_BUILD) -j $(JOBS) --target unit_tests dialogue_tests \
	  $(FUZZ_TARGETS:%=fuzz_replay_%)
	cd $(SAN_BUILD)/tests/unit && $(SAN_ENV) ./unit_tests
	cd $(SAN_BUILD)/tests/dialogue && $(SAN_ENV) ./dialogue_tests
	for t in $(FUZZ_TARGETS); do \
	  $(SAN_ENV) ./$(SAN_BUILD)/fuzz/fuzz_replay_$$t fuzz/corpus/$$t || exit 1; done
	$(MAKE) test-sanitize-e2e

# The end-to-end cases of faults (full disks, signals, the terminal gone,
# broken pipes, FIFOs, two programs on one file, names that cannot be
# created, another user's link in a shared directory, terminals refused,
# terminals without colours, job control, a slow destination), resizes,
# pastes and key storms once more against the program built with the
# sanitizers, in tmux. Reports go to files in $(SAN_REPORTS) (a report on
# standard error would only show in a pane); any file there fails the run.
SAN_E2E_TESTS = ^(Faults/|Resize\.|BrokenPipe\.|Fifo\.|SameFile\.|Paste\.|Names/CreateFailure\.|NoCursorAddressing\.|Terminals/Monochrome\.|SharedDirectory\.|JobControl[./]|SlowFifo[./]|Probe/ProbeStop\.)
SAN_REPORTS = $(abspath $(SAN_BUILD))/e2e-reports
SAN_LOG_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:log_path=$(SAN_REPORTS)/asan \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=$(SAN_REPORTS)/ubsan

test-sanitize-e2e: $(SAN_BUILD)/build.ninja
	cmake -S . -B $(SAN_BUILD) -DGUB_E2E=ON > /dev/null
	cmake --build $(SAN_BUILD) -j $(JOBS) --target e2e_tests
	rm -rf $(SAN_REPORTS) && mkdir -p $(SAN_REPORTS)
	$(SAN_LOG_ENV) ctest --test-dir $(SAN_BUILD) -L e2e -R '$(SAN_E2E_TESTS)' \
	  --output-on-failure -j $(JOBS)
	@if [ -n "$$(ls -A $(SAN_REPORTS))" ]; then \
	  cat $(SAN_REPORTS)/*; echo "sanitizer reports in $(SAN_REPORTS)"; exit 1; fi

# libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer: each target
# runs FUZZ_SECONDS (make -j2 fuzz runs both at once). New inputs go to
# $(FUZZ_BUILD)/corpus/<target>, the seeds in fuzz/corpus/<target> are only
# read; a crash is saved as $(FUZZ_BUILD)/<target>-crash-... and fails the run.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = key_decoder dialogue
FUZZ_FLAGS = -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all \
	  -fno-omit-frame-pointer -fsanitize-coverage-ignorelist=$(CURDIR)/fuzz/coverage_ignorelist.txt \
	  -fsanitize-ignorelist=$(CURDIR)/fuzz/sanitizer_ignorelist.txt
# Per input: at most 10 s and 2 GB, and 2 KB of terminal bytes or 512 bytes of
# key script (two rounds of the dialogue with every edit many times over).
FUZZ_RUN_FLAGS = -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
FUZZ_MAX_LEN_key_decoder = 2048
FUZZ_MAX_LEN_dialogue = 512

# Configured again when this file changes, so that a changed FUZZ_FLAGS reaches
# a fuzz build made before.
$(FUZZ_BUILD)/build.ninja: Makefile
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DGUB_WERROR=ON -DGUB_TESTS=OFF -DGUB_BENCH=OFF \
	  -DGUB_E2E=OFF -DGUB_FUZZ=ON \
	  -DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(FUZZ_FLAGS)"
	touch $@

fuzz-build: $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS:%=fuzz_%)

fuzz: $(FUZZ_TARGETS:%=fuzz-%)

fuzz-%: fuzz-build
	mkdir -p $(FUZZ_BUILD)/corpus/$*
	$(FUZZ_BUILD)/fuzz/fuzz_$* $(FUZZ_RUN_FLAGS) -max_len=$(FUZZ_MAX_LEN_$*) -max_total_time=$(FUZZ_SECONDS) \
	  -artifact_prefix=$(FUZZ_BUILD)/$*- $(FUZZ_BUILD)/corpus/$* fuzz/corpus/$*

bench: build
	cmake --build $(BUILD) --target bench
	$(MAKE) bench-web

# ---- The web page ----------------------------------------------------------
# make web builds the site into $(WEB_BUILD)/site with Debian's emscripten:
# index.html, the page's modules, the program (gub.js, gub.wasm) and the font. make
# serve serves it on 127.0.0.1 (PORT, default 8866).
WEB_BUILD ?= build-web
EMCMAKE ?= emcmake
# Debian's emscripten finds its node modules there.
export NODE_PATH ?= /usr/share/nodejs

$(WEB_BUILD)/build.ninja:
	@command -v em++ >/dev/null || { echo "make web needs emscripten (apt-get install emscripten)"; exit 1; }
	$(EMCMAKE) cmake -S . -B $(WEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DGUB_TESTS=OFF \
	  -DGUB_BENCH=OFF -DGUB_E2E=OFF $(CMAKE_FLAGS)

web: $(WEB_BUILD)/build.ninja
	cmake --build $(WEB_BUILD) -j $(JOBS)
	@echo "the site is in $(WEB_BUILD)/site (make serve)"

# For make test: the site when emscripten is there; the browser tests say
# why they skip otherwise.
web-if-possible:
	@if command -v em++ >/dev/null; then $(MAKE) --no-print-directory web; \
	  else echo "emscripten not installed: the browser tests will skip"; fi

serve: web
	python3 tools/serve_web.py $(WEB_BUILD)/site

# The browser's writer beside the browser's own limit and the native writer,
# on the bench's own site ($(WEB_BUILD)/bench-site: the page with the bench's
# build of the Worker), never shipped. Exit status 77: skipped (no site,
# browser or driver), saying why.
bench-web: build web-if-possible
	@if command -v em++ >/dev/null; then cmake --build $(WEB_BUILD) -j $(JOBS) --target bench-site; fi
	@node tests/web/bench.js $(BUILD); s=$$?; [ $$s = 0 ] || [ $$s = 77 ]

# The list of installed files is kept apart from CMake's manifest, which
# make deb overwrites with the package's staging.
install: program
	cmake --install $(REL_BUILD) $(if $(PREFIX),--prefix $(PREFIX))
	cp $(REL_BUILD)/install_manifest.txt $(REL_BUILD)/installed_files.txt

# Takes away what the last make install put in place, and the program's own
# documentation folder.
uninstall:
	@test -f $(REL_BUILD)/installed_files.txt || \
	  { echo "no $(REL_BUILD)/installed_files.txt: nothing installed from here"; exit 1; }
	xargs -d '\n' rm -f -- < $(REL_BUILD)/installed_files.txt
	d=$$(sed -n 's|\(/share/doc/gubs-count\)/.*|\1|p' $(REL_BUILD)/installed_files.txt | head -n 1); \
	  if [ -n "$$d" ]; then rmdir "$$d/docs/screens" "$$d/docs" "$$d" 2>/dev/null || true; fi
	rm -f $(REL_BUILD)/installed_files.txt

# A Debian binary package of the program, made by CPack in $(REL_BUILD).
# CPack gives the package's own members (debian-binary, control.tar.gz,
# data.tar.gz) the modes of its temporary files: umask 022, so that the
# builder's umask does not reach the package.
deb: program
	cd $(REL_BUILD) && umask 022 && cpack -G DEB

# The source tarball gubs-count-VERSION.tar.gz of the last commit, in
# $(DIST_DIR): git archive, so only what git tracks (no build folders), with
# the commit's time written into packaging/commit_time for the build's dates.
VERSION = $(shell sed -En 's/^project.gubs_count VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
DIST_DIR ?= .

dist:
	@git diff --quiet HEAD -- || echo "make dist: uncommitted changes are not in the tarball"
	git archive --format=tar.gz --prefix=gubs-count-$(VERSION)/ \
	  -o $(DIST_DIR)/gubs-count-$(VERSION).tar.gz HEAD

# gub_isp.exe for 64-bit Windows, cross-built with mingw-w64 into
# $(WIN_BUILD): one statically linked program, stripped.
WIN_BUILD ?= build-windows
WIN_TEST_BUILD ?= build-windows-test

$(WIN_BUILD)/build.ninja:
	cmake -S . -B $(WIN_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DGUB_WERROR=OFF -DGUB_TESTS=OFF -DGUB_BENCH=OFF \
	  -DCMAKE_EXE_LINKER_FLAGS=-s $(CMAKE_FLAGS)

windows: $(WIN_BUILD)/build.ninja
	cmake --build $(WIN_BUILD) -j $(JOBS) --target gub_isp

# The Windows build's tests under Wine (skipped without mingw-w64 or Wine).
test-windows: build
	tools/test_windows.sh $(WIN_TEST_BUILD) $(BUILD) $(JOBS)

clean:
	rm -rf $(BUILD) $(REL_BUILD) $(WIN_BUILD) $(WIN_TEST_BUILD) $(WEB_BUILD)

# Formatting with .clang-format for the C++ and Prettier (.prettierrc.json)
# for the JavaScript: format rewrites the tracked files, format-check lists
# what it would change and fails if anything would. Prettier and ESLint are
# pinned in tests/web's lock file (npm ci there).
CLANG_FORMAT ?= $(shell command -v clang-format || command -v clang-format-14 || echo clang-format)
FORMAT_FILES = $(shell git ls-files '*.cpp' '*.h')
JS_FILES = $(shell git ls-files '*.js' '*.mjs' '*.cjs')
NODE_BIN = tests/web/node_modules/.bin
NEED_NODE_TOOLS = @[ -x $(NODE_BIN)/prettier ] && [ -x $(NODE_BIN)/eslint ] || \
	  { echo "the JavaScript checks need tests/web's tools: (cd tests/web && npm ci)"; exit 1; }

format:
	$(CLANG_FORMAT) -i $(FORMAT_FILES)
	$(NEED_NODE_TOOLS)
	$(NODE_BIN)/prettier --log-level warn --write $(JS_FILES)

format-check:
	@$(CLANG_FORMAT) --dry-run --Werror $(FORMAT_FILES)
	$(NEED_NODE_TOOLS)
	@$(NODE_BIN)/prettier --log-level warn --check $(JS_FILES)

# ESLint (tests/web/eslint.config.js) over every JavaScript file: fails on
# any finding, warnings too. lint-js-fix applies the fixes it knows.
ESLINT = $(NODE_BIN)/eslint --config tests/web/eslint.config.js --max-warnings 0

lint-js:
	$(NEED_NODE_TOOLS)
	@$(ESLINT) $(JS_FILES)

lint-js-fix:
	$(NEED_NODE_TOOLS)
	$(ESLINT) --fix $(JS_FILES)

# Every include points down the layers (program -> toolkit -> console core ->
# one platform folder), none reaches another platform's folder; the page's
# modules of the document are imported by its root alone, its pure modules
# need no document.
check-layers:
	python3 tools/check_layers.py
	python3 tools/check_site_imports.py

# clang-tidy with .clang-tidy over the product code, from the compile
# commands of $(BUILD); fails on any finding.
RUN_CLANG_TIDY ?= $(shell command -v run-clang-tidy || command -v run-clang-tidy-14 || echo run-clang-tidy)
TIDY_FILES = ^$(CURDIR)/(console|include|program)/

tidy: configure
	@$(RUN_CLANG_TIDY) -p $(BUILD) -quiet -j $(JOBS) '$(TIDY_FILES)' >$(BUILD)/tidy.log 2>&1; \
	  status=$$?; sed 's/\x1b\[[0-9;]*m//g' $(BUILD)/tidy.log | grep -E 'warning:|error:' | \
	  sed 's|$(CURDIR)/||; s|[a-z]*/\.\./||' | sort -u >$(BUILD)/tidy-findings.txt; \
	  cat $(BUILD)/tidy-findings.txt; n=$$(wc -l <$(BUILD)/tidy-findings.txt); \
	  echo "clang-tidy: $$n findings (full log in $(BUILD)/tidy.log)"; \
	  [ $$status -eq 0 ] && [ $$n -eq 0 ]

# Line and branch coverage of the unit, dialogue and end-to-end tests (and
# the fuzz seed replays) together, in a build folder of its own: figures for
# each folder of the product, and an HTML report in
# $(COV_BUILD)/coverage/index.html.
COV_BUILD ?= build-coverage
# -Og: at -O0 the 1.6 GB counts of the end-to-end cases are too slow for
# their deadlines.
COV_FLAGS = --coverage -Og

$(COV_BUILD)/build.ninja:
	cmake -S . -B $(COV_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=g++ \
	  -DGUB_WERROR=ON -DGUB_BENCH=OFF -DCMAKE_CXX_FLAGS="$(COV_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="--coverage"

coverage: $(COV_BUILD)/build.ninja
	cmake --build $(COV_BUILD) -j $(JOBS)
	# Objects of sources that are gone (renamed, removed) would be counted.
	ninja -C $(COV_BUILD) -t cleandead >/dev/null
	find $(COV_BUILD) -name '*.gcno' | while read -r f; do \
	  [ -f "$${f%.gcno}.o" ] || rm -f "$$f"; done
	find $(COV_BUILD) -name '*.gcda' -delete
	ctest --test-dir $(COV_BUILD) -j $(JOBS) --output-on-failure >$(COV_BUILD)/ctest.log 2>&1; \
	  echo $$? >$(COV_BUILD)/ctest.status; tail -4 $(COV_BUILD)/ctest.log
	mkdir -p $(COV_BUILD)/coverage
	gcovr -r . --object-directory $(COV_BUILD) -j $(JOBS) \
	  --exclude '(tests|fuzz|bench|tools|console/testing)/' --exclude '$(COV_BUILD)/' \
	  --exclude-unreachable-branches --exclude-throw-branches \
	  --json-summary $(COV_BUILD)/coverage/summary.json \
	  --html-details $(COV_BUILD)/coverage/index.html \
	  --txt $(COV_BUILD)/coverage/files.txt
	python3 tools/coverage_by_folder.py $(COV_BUILD)/coverage/summary.json
	$(MAKE) --no-print-directory coverage-js
	@[ "$$(cat $(COV_BUILD)/ctest.status)" = 0 ] || \
	  { echo "some tests failed (see $(COV_BUILD)/ctest.log)"; exit 1; }

# Line coverage of the page's and the Worker's JavaScript (console/web), V8's
# own: the web tests of $(BUILD) but Firefox's (V8 is node's and
# Chromium's), node's counts through NODE_V8_COVERAGE and each Chromium
# page's through the browser (GUB_JS_COVERAGE, tests/web/harness.js), reported
# together by c8: figures for each file, and an HTML report in
# $(JS_COV)/index.html. The Worker's scripts are counted under the node tests
# (worker.test.js; the browser runs them as emscripten's optimizer rewrote
# them), the service worker not at all.
JS_COV = $(COV_BUILD)/js-coverage

coverage-js: build web-if-possible
	$(NEED_NODE_TOOLS)
	rm -rf $(JS_COV) && mkdir -p $(JS_COV)/raw
	NODE_V8_COVERAGE=$(abspath $(JS_COV))/raw GUB_JS_COVERAGE=$(abspath $(JS_COV))/raw \
	  ctest --test-dir $(BUILD) -L web -E firefox -j $(JOBS) --output-on-failure >$(JS_COV)/ctest.log 2>&1; \
	  echo $$? >$(JS_COV)/ctest.status; tail -3 $(JS_COV)/ctest.log
	$(NODE_BIN)/c8 report --temp-directory $(JS_COV)/raw --src . --all --include 'console/web/**/*.js' \
	  --exclude console/web/site/sw.js --reporter text --reporter json-summary --reporter html \
	  --reports-dir $(JS_COV)
	@[ "$$(cat $(JS_COV)/ctest.status)" = 0 ] || \
	  { echo "some web tests failed (see $(JS_COV)/ctest.log)"; exit 1; }

# The two commands a fresh machine needs: `make play` and `make test`.
JOBS ?= $(shell nproc)
# The build's progress without make's "Entering directory" lines (cmake --build runs a make too).
MAKEFLAGS += --no-print-directory

.PHONY: play test bench level-report deps build-release build-asan build-fuzz web format clean

deps:
	@scripts/install-deps

build-release: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

build-asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)

# Without a display the bot plays, headless; the level lines show its progress.
NO_DISPLAY := $(if $(or $(DISPLAY),$(WAYLAND_DISPLAY)),,--headless --autoplay)

# The loaders' fuzz targets need clang; their short runs are part of `make test`.
build-fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)

# The game in a browser: build/web holds the page (serve the folder, open index.html; add
# ?autoplay, ?seed=N and the other options to its address). The libraries it links are built
# once into build/web-deps.
web: deps
	@JOBS=$(JOBS) scripts/build-web-deps
	@cmake --preset web >/dev/null
	@cmake --build --preset web -j $(JOBS)

play: build-release
	@./build/release/app/wobbelman $(if $(ARGS),$(ARGS),$(NO_DISPLAY))

test: build-asan build-fuzz web
	ctest --preset asan -j $(JOBS)
	ctest --preset fuzz -j $(JOBS)

bench: build-release
	@scripts/run-bench build/release/bench

# The bot plays every level of both tables over several seeds: a table and a plot per table in
# build/level-report (tools/levels/level_report.py; ARGS="--seeds 1 2" and so on).
level-report: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target wobbelman
	python3 tools/levels/level_report.py --jobs $(JOBS) $(ARGS)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build

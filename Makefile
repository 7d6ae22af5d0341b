# Entry points: make test (sanitizer build and every test), make demo, make programs (an
# optimised build of the programs for printing one's own jobs), make install, make bench, make
# tsan (the print path's and the composer readers' threads under ThreadSanitizer; not part of
# make test).
JOBS ?= $(shell nproc)
BUILD_TEST = build/test
BUILD_BENCH = build/bench
BUILD_TSAN = build/tsan
BUILD_PROGRAMS = build/release
# The tests whose jobs run the print path on several threads.
# The composer's source set, preview cache and reader workers are driven from plain threads.
# The Epson generator's pass rows go through a fork-join pool of helper threads.
# The error walk walks a line in pieces on a fork-join pool of its own.
# The colour engine fills the old tables' records on such a pool.
TSAN_TESTS = chunk_ring_test|band_pool_test|BandThreads|AnA4PageIsDrawnByEveryThread|print_output_test|print_threads_test|print_job_test|reader_shared|preview_test.HighLevelsAreAnnounced|fork_join_pool_test|PassRowsOnTheRowPool|LinesWalkedInPiecesPrintAsOneWalk|EvenInkNeedsNoPieceWalkedAgain|OldFormatProfileIsTheSameOnEveryThreadCount
# The programs and what they need at run time: the renderer's Ghostscript front end, the
# colour profiles and the PPD files of the bundled printers.
PROGRAM_TARGETS = quillforge-nogui gsmorv qf-demo-profiles qf-bundled-ppds

# make install: the optimised programs (the composer and the user daemon too), the driver data,
# the PPD files and the filter entry where CUPS looks for them, and /etc/quillforge/system.cfg
# with the directories it names; under DESTDIR when it is given.
PREFIX ?= /usr/local
INSTALL_TARGETS = $(PROGRAM_TARGETS) quillforge-demo-photo qffilter anytoquillforge \
  quillforge-userdaemon quillforge-composer

.PHONY: deps test demo programs install bench tsan clean

deps:
	sh scripts/install-deps.sh

$(BUILD_TEST)/build.ninja:
	cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQF_SANITIZE=ON

test: deps $(BUILD_TEST)/build.ninja
	cmake --build $(BUILD_TEST) -j $(JOBS)
	cd $(BUILD_TEST) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# The demo program, then the bundled PDF photo printed by quillforge-nogui to the image-file
# printer (A4) and to the Epson photo printer (a 4 x 6 in photo page), then the photo opened in
# the composer as a received job and printed from its window with Print + Exit.
DEMO_CONFIG = $(CURDIR)/$(BUILD_TEST)/data/system.cfg
DEMO_PHOTO = $(CURDIR)/$(BUILD_TEST)/runtime/share/samples/photo.pdf
DEMO_JOBS = Image_TIFF:tif:PageSize=A4 Epson_PhotoStudio_6C:prn:PageSize=4x6

demo: deps $(BUILD_TEST)/build.ninja
	cmake --build $(BUILD_TEST) -j $(JOBS) --target quillforge-demo $(PROGRAM_TARGETS) \
	  quillforge-demo-photo quillforge-composer-demo
	QUILLFORGE_SYSTEM_CONFIG=$(DEMO_CONFIG) $(BUILD_TEST)/examples/quillforge-demo
	@for job in $(DEMO_JOBS); do \
	  printer=$${job%%:*}; rest=$${job#*:}; out=$(CURDIR)/$(BUILD_TEST)/demo-$$printer.$${rest%%:*}; \
	  QUILLFORGE_SYSTEM_CONFIG=$(DEMO_CONFIG) $(BUILD_TEST)/programs/nogui/quillforge-nogui \
	    --nogui --ppdfile=$(CURDIR)/$(BUILD_TEST)/data/ppd/$$printer.ppd --psfile=$(DEMO_PHOTO) \
	    --options=$${rest#*:} --output=$$out 2>$$out.err \
	  || { grep '^quillforge-nogui:' $$out.err; echo "could not print the photo to $$printer"; \
	       exit 1; }; \
	  echo "wrote $$out ($$(stat -c %s $$out) bytes)"; \
	done
	@# Qt's offscreen platform keeps its screen until exit (see the composer tests' suppressions).
	QUILLFORGE_SYSTEM_CONFIG=$(DEMO_CONFIG) \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/composer/lsan.supp:print_suppressions=0 \
	  $(BUILD_TEST)/examples/quillforge-composer-demo 2>$(BUILD_TEST)/demo-composer.err \
	|| { cat $(BUILD_TEST)/demo-composer.err; echo "could not print the photo from the composer"; exit 1; }

$(BUILD_PROGRAMS)/build.ninja:
	cmake -S . -B $(BUILD_PROGRAMS) -G Ninja -DCMAKE_BUILD_TYPE=Release

programs: deps $(BUILD_PROGRAMS)/build.ninja
	cmake --build $(BUILD_PROGRAMS) -j $(JOBS) --target $(PROGRAM_TARGETS)

install: deps $(BUILD_PROGRAMS)/build.ninja
	cmake --build $(BUILD_PROGRAMS) -j $(JOBS) --target $(INSTALL_TARGETS)
	DESTDIR=$(DESTDIR) cmake --install $(BUILD_PROGRAMS) --prefix $(PREFIX)

bench: deps
	cmake -S . -B $(BUILD_BENCH) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQF_BENCH=ON
	cmake --build $(BUILD_BENCH) -j $(JOBS)
	for b in $(BUILD_BENCH)/bench/qf-bench-*; do $$b; done

tsan: deps
	cmake -S . -B $(BUILD_TSAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQF_TSAN=ON
	cmake --build $(BUILD_TSAN) -j $(JOBS) --target qf-test-job qf-test-composer qf-test-support gsmorv \
	  qf-test-printers qf-test-pipeline qf-test-colour qf-make-profiles quillforge-demo-photo
	cd $(BUILD_TSAN) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 QT_QPA_PLATFORM=offscreen \
	  ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

clean:
	rm -rf build

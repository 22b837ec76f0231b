# Build helpers shared by every area.

if(TRAKMERE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TRAKMERE_FUZZ)
  # Instrument every library so the fuzzers see coverage; only fuzz targets link the driver.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Adds each named child folder that has a CMakeLists.txt.
function(tq_add_subdirectories base)
  foreach(dir ${ARGN})
    if(EXISTS ${base}/${dir}/CMakeLists.txt)
      add_subdirectory(${base}/${dir})
    endif()
  endforeach()
endfunction()

# Adds every child folder of the current source folder that has a CMakeLists.txt.
function(tq_add_all_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

function(tq_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# The ctest lock of each program's runs, by the program's library: a test
# that links a program's own library runs (part of) that program in its
# process, and runs of one program take turns (one instance per settings
# store, one test data folder, simulators on fixed pseudo-terminal ports).
set(TQ_PROGRAM_LOCKS
  tq_logger_app trakmere3_instance
  vq_app vqconfig3_instance)

# The lock of a program named by its executable (Trakmere3, VQConfig3).
function(tq_program_lock program out)
  string(TOLOWER "${program}" lower)
  set(${out} ${lower}_instance PARENT_SCOPE)
endfunction()

# tq_test_locks(test lock...): adds ctest resource locks to a test, keeping
# those it has. The locks join at the end of the folder's CMakeLists.txt, so
# a later set_tests_properties(... RESOURCE_LOCK ...) there cannot drop them.
function(tq_test_locks test)
  if(NOT ARGN)
    return()
  endif()
  if(CMAKE_VERSION VERSION_LESS 3.19)
    tq_append_test_locks(${test} ${ARGN})
  else()
    # A deferred call reads its arguments when it runs: write them in now.
    set(args "")
    foreach(a ${test} ${ARGN})
      string(APPEND args " [[${a}]]")
    endforeach()
    cmake_language(EVAL CODE "cmake_language(DEFER CALL tq_append_test_locks${args})")
  endif()
endfunction()

function(tq_append_test_locks test)
  get_test_property(${test} RESOURCE_LOCK locks)
  if(NOT locks)
    set(locks)
  endif()
  list(APPEND locks ${ARGN})
  list(REMOVE_DUPLICATES locks)
  set_tests_properties(${test} PROPERTIES RESOURCE_LOCK "${locks}")
endfunction()

# The folders that stand in for a test's home: made once, the runtime folder
# private to its user as the desktop's own is.
function(tq_test_home out)
  set(home ${PROJECT_BINARY_DIR}/test-home)
  if(NOT EXISTS ${home}/run)
    file(MAKE_DIRECTORY ${home}/config ${home}/cache ${home}/tmp ${home}/run)
    execute_process(COMMAND chmod 700 ${home}/run)
  endif()
  set(${out} ${home} PARENT_SCOPE)
endfunction()

# tq_add_test(NAME name SOURCES ... [LIBS ...] [LABELS ...] [GUI] [DISPLAY] [TIMEOUT s] [ENV ...]
#             [RUNS program...] [LOCKS lock...])
#  GUI:     runs with QT_QPA_PLATFORM=offscreen
#  DISPLAY: runs under xvfb-run (label "display", lock "xvfb")
#  RUNS:    programs the test starts as programs (Trakmere3, VQConfig3): it
#           takes each one's lock ("trakmere3_instance", "vqconfig3_instance").
#           Linking tq_logger_app or vq_app takes the lock without being told.
#  LOCKS:   further ctest resource locks
# Every lock is added to those the test has; none replaces another.
function(tq_add_test)
  cmake_parse_arguments(T "GUI;DISPLAY" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV;RUNS;LOCKS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  tq_warnings(${T_NAME})
  set(labels ${T_LABELS})
  set(env ${T_ENV})
  set(locks ${T_LOCKS})
  if(T_GUI)
    list(APPEND env QT_QPA_PLATFORM=offscreen)
    list(APPEND labels gui)
  endif()
  if(T_DISPLAY)
    # A time-out kills xvfb-run alone: the test (and with it its simulators)
    # goes with it through the launcher (tests/support).
    add_test(NAME ${T_NAME} COMMAND xvfb-run -a -s "-screen 0 1920x1080x24"
      $<TARGET_FILE:tq_parent_bound> - $<TARGET_FILE:${T_NAME}>)
    add_dependencies(${T_NAME} tq_parent_bound)
    list(APPEND labels display)
    # Two xvfb-run -a started at once can pick the same display number and one
    # of them fails to start its server: run display tests one at a time.
    list(APPEND locks xvfb)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  foreach(program ${T_RUNS})
    tq_program_lock(${program} lock)
    list(APPEND locks ${lock})
  endforeach()
  set(pairs ${TQ_PROGRAM_LOCKS})
  while(pairs)
    list(POP_FRONT pairs library lock)
    if(library IN_LIST T_LIBS)
      list(APPEND locks ${lock})
    endif()
  endwhile()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # The programs keep their own files in the user's data and settings
  # folders, Qt its dialog history and shader cache, the sound server its
  # client files: tests keep all of theirs in the build tree, never in the home
  # of whoever runs them nor under fixed names in the shared temporary folder.
  tq_test_home(home)
  list(APPEND env TRAKMERE_SOURCE_DIR=${PROJECT_SOURCE_DIR} TRAKMERE_BINARY_DIR=${PROJECT_BINARY_DIR}
    XDG_DATA_HOME=${PROJECT_BINARY_DIR}/test-data-home XDG_CONFIG_HOME=${home}/config XDG_CACHE_HOME=${home}/cache
    TMPDIR=${home}/tmp)
  if(NOT T_ENV MATCHES "(^|;)XDG_RUNTIME_DIR=")
    list(APPEND env XDG_RUNTIME_DIR=${home}/run)
  endif()
  # In the sanitizer build a test labelled san_e2e runs in the one ctest run
  # of the headless tests, which leaves out the labels gui, display and e2e:
  # there it carries only its own labels.
  if(TRAKMERE_SANITIZE AND "san_e2e" IN_LIST labels)
    list(REMOVE_ITEM labels gui display e2e)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}" LABELS "${labels}")
  # Trakmere3's runs take turns, and together they last longer than anything
  # else in a run: the first run of a fresh build (no timings yet) starts
  # them first so that their chain is not left for the end.
  if("trakmere3_instance" IN_LIST locks)
    set_tests_properties(${T_NAME} PROPERTIES COST 1000)
  endif()
  tq_test_locks(${T_NAME} ${locks})
  # The sanitizer build runs only the tests that need no display and no
  # running program: it builds just those (target headless_checks), and the
  # few end-to-end tests labelled san_e2e.
  if((NOT T_GUI AND NOT T_DISPLAY AND NOT "e2e" IN_LIST T_LABELS) OR "san_e2e" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY TQ_HEADLESS_CHECKS ${T_NAME})
  endif()
endfunction()

# tq_add_fuzzer(NAME name SOURCES ... LIBS ... [SECONDS s] [CORPUS dir])
# The fuzzer runs for a bounded time as a test in the fuzz build.
function(tq_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;SECONDS;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT TRAKMERE_FUZZ)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 30)
  endif()
  # The test command keeps each fuzzer to a short regression run; longer runs
  # are for a machine left to it (-DTRAKMERE_FUZZ_MAX_SECONDS=0: no cap).
  if(TRAKMERE_FUZZ_MAX_SECONDS GREATER 0 AND F_SECONDS GREATER TRAKMERE_FUZZ_MAX_SECONDS)
    set(F_SECONDS ${TRAKMERE_FUZZ_MAX_SECONDS})
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  set(workdir ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}.corpus)
  file(MAKE_DIRECTORY ${workdir})
  set(dirs ${workdir})
  if(F_CORPUS)
    list(APPEND dirs ${F_CORPUS})
  endif()
  add_test(NAME ${F_NAME} COMMAND ${F_NAME} -max_total_time=${F_SECONDS} -rss_limit_mb=2048 -timeout=10 ${dirs})
  # What a fuzz target writes goes into the build folder.
  tq_test_home(home)
  # A fuzzer keeps its core busy for its whole time, and the test run starts
  # two tests a core (scripts/test): it counts for two.
  set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz TIMEOUT 600 PROCESSORS 2
    ENVIRONMENT "TMPDIR=${home}/tmp;XDG_RUNTIME_DIR=${home}/run;XDG_CONFIG_HOME=${home}/config;XDG_CACHE_HOME=${home}/cache")
  set_property(GLOBAL APPEND PROPERTY TQ_HEADLESS_CHECKS ${F_NAME})
endfunction()

# tq_add_benchmark(NAME name SOURCES ... LIBS ...)
function(tq_add_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  tq_warnings(${B_NAME})
endfunction()

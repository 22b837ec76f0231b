# cmake -DROOT=<source tree> -DWORK=<scratch folder> -DCTEST=<ctest> -P CheckTestLocks.cmake
# Declares tests through cmake/Trakmere.cmake in a scratch project and checks
# the resource locks ctest lists for each: a program's runs take its lock
# whether the test names it or only links the program's library, and no lock
# replaces another, not even a set_tests_properties after the helper.

cmake_policy(SET CMP0007 NEW)

# name | declaration | locks expected (comma-separated, any order)
set(cases
  "plain|tq_add_test(NAME plain SOURCES t.cpp LIBS tq_settings)|"
  "logger_in_process|tq_add_test(NAME logger_in_process GUI LABELS e2e SOURCES t.cpp LIBS tq_logger_app)|trakmere3_instance"
  "logger_on_display|tq_add_test(NAME logger_on_display DISPLAY SOURCES t.cpp LIBS tq_logger_app)|xvfb,trakmere3_instance"
  "replaced_later|tq_add_test(NAME replaced_later DISPLAY SOURCES t.cpp LIBS tq_logger_app)
set_tests_properties(replaced_later PROPERTIES RESOURCE_LOCK serial_port)|serial_port,xvfb,trakmere3_instance"
  "programmer_in_process|tq_add_test(NAME programmer_in_process GUI SOURCES t.cpp LIBS vq_app)|vqconfig3_instance"
  "runs_programs|tq_add_test(NAME runs_programs SOURCES t.cpp RUNS Trakmere3 VQConfig3 LOCKS sim)|trakmere3_instance,vqconfig3_instance,sim"
  "plain_add_test|add_test(NAME plain_add_test COMMAND true)
tq_test_locks(plain_add_test trakmere3_instance)
set_tests_properties(plain_add_test PROPERTIES RESOURCE_LOCK other)|other,trakmere3_instance")

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/src)
file(WRITE ${WORK}/src/t.cpp "int main() { return 0; }\n")
set(project "cmake_minimum_required(VERSION 3.16)
project(locks LANGUAGES CXX)
include(${ROOT}/cmake/Trakmere.cmake)
foreach(t GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  add_library(\${t} INTERFACE IMPORTED)
endforeach()
foreach(t tq_settings tq_logger_app vq_app)
  add_library(\${t} INTERFACE)
endforeach()
enable_testing()
")
foreach(c ${cases})
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 1 declaration)
  string(APPEND project "${declaration}\n")
endforeach()
file(WRITE ${WORK}/src/CMakeLists.txt "${project}")

execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK}/src -B ${WORK}/build
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the scratch project does not configure:\n${out}")
endif()
execute_process(COMMAND ${CTEST} --show-only=json-v1 WORKING_DIRECTORY ${WORK}/build
  RESULT_VARIABLE rc OUTPUT_VARIABLE json)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ctest cannot list the scratch tests")
endif()

string(JSON count LENGTH "${json}" tests)
set(failures "")
foreach(c ${cases})
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 name)
  list(LENGTH parts n)
  set(expected "")
  if(n GREATER 2)
    list(GET parts 2 expected)
    string(REPLACE "," ";" expected "${expected}")
  endif()
  set(found "no such test")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON tname GET "${json}" tests ${i} name)
    if(NOT tname STREQUAL name)
      continue()
    endif()
    set(found "")
    string(JSON pcount ERROR_VARIABLE none LENGTH "${json}" tests ${i} properties)
    if(NOT pcount OR pcount EQUAL 0)
      break()
    endif()
    math(EXPR plast "${pcount} - 1")
    foreach(p RANGE ${plast})
      string(JSON pname GET "${json}" tests ${i} properties ${p} name)
      if(pname STREQUAL "RESOURCE_LOCK")
        string(JSON lcount LENGTH "${json}" tests ${i} properties ${p} value)
        math(EXPR llast "${lcount} - 1")
        foreach(l RANGE ${llast})
          string(JSON lock GET "${json}" tests ${i} properties ${p} value ${l})
          list(APPEND found ${lock})
        endforeach()
      endif()
    endforeach()
  endforeach()
  list(SORT expected)
  list(SORT found)
  if(NOT "${found}" STREQUAL "${expected}")
    string(APPEND failures "  ${name}: locks [${found}], expected [${expected}]\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "tests hold the wrong locks:\n${failures}")
endif()
message(STATUS "every test holds the locks it should")

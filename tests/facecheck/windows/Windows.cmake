# The face check's tests in the Windows build (included from ../CMakeLists.txt).

# fc-collect.exe with an unusable model file, without its DLL, and keeping a refused picture.
add_test(NAME FaceCheckWindows.UnusableModelMissingDllAndKeptRefusals
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/face_check_failures_under_wine.sh
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:fc-collect> ${CMAKE_CURRENT_BINARY_DIR}/failures)
set_tests_properties(FaceCheckWindows.UnusableModelMissingDllAndKeptRefusals PROPERTIES
  LABELS facecheck TIMEOUT 300)

# fc-collect.exe under Wine over the labelled set, which the host's Linux build makes (OpenCV
# writes the pictures) and judges with its own fc-collect. FC_HOST_BUILD_DIR names that build; its
# facecheck-set-tools.txt names the two programs.
set(FC_HOST_BUILD_DIR "" CACHE PATH
  "the Linux build whose face check verdicts the Windows build must give")
if(NOT FC_HOST_BUILD_DIR)
  message(STATUS "FC_HOST_BUILD_DIR not set: no labelled set test of fc-collect.exe")
  return()
endif()
add_test(NAME FaceCheckWindows.LabelledSetGivesTheLinuxVerdicts
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/labelled_set_under_wine.sh
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:fc-collect>
    ${FC_HOST_BUILD_DIR}/facecheck-set-tools.txt ${CMAKE_CURRENT_BINARY_DIR}/labelled-set)
set_tests_properties(FaceCheckWindows.LabelledSetGivesTheLinuxVerdicts PROPERTIES
  LABELS facecheck SKIP_RETURN_CODE 77 TIMEOUT 600)

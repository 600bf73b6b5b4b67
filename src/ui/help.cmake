# Help and About: the help location, the binding to the compiled manual, the help
# window, the help menu and the About box. Included from src/ui/CMakeLists.txt.
find_package(Qt6 REQUIRED COMPONENTS Help)

add_library(kalvero_help STATIC
  ${CMAKE_CURRENT_LIST_DIR}/help_location.cpp
  ${CMAKE_CURRENT_LIST_DIR}/help_location.h
  ${CMAKE_CURRENT_LIST_DIR}/help_html_help.cpp
  ${CMAKE_CURRENT_LIST_DIR}/help_html_help.h
  ${CMAKE_CURRENT_LIST_DIR}/help_viewer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/help_viewer.h
  ${CMAKE_CURRENT_LIST_DIR}/help_menu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/help_menu.h
  ${CMAKE_CURRENT_LIST_DIR}/help_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/help_dialog.h
)
target_include_directories(kalvero_help PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kalvero_help PUBLIC kalvero_ui Qt6::Widgets PRIVATE Qt6::Help)
# The installed program lives in <prefix>/Kalvero/ with its manual beside it.
target_compile_definitions(kalvero_help PRIVATE KALVERO_PROGRAM_FILES_FOLDER="${CMAKE_INSTALL_PREFIX}")

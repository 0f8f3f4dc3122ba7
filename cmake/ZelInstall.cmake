# Install rules and the CMake package ZelLifeCycleWidget:
#
#   find_package(ZelLifeCycleWidget 1.2 REQUIRED)
#
# gives the imported targets
#   Zel::contract  the host contract's headers (what a module builds against)
#   Zel::standin   the host stand-in, the library a module links (the contract's implementation)
#   Zel::controls  the host controls (for test programs that play the host): their headers and library
#   Zel::module    the lifecycle widget module: its exported headers and its shared library
#   Zel::zelhost   the host simulator, which runs a module's scenarios (when it was built)
# the function zel_add_module(NAME SOURCES ...) (cmake/ZelModule.cmake), and the variables
# ZelLifeCycleWidget_DATA_DIR (the reference pages in webapps/, the module's
# resources in resources/) and ZelLifeCycleWidget_ZELHOST (the simulator's path, when installed).
include(CMakePackageConfigHelpers)

set(ZEL_INSTALLED_TARGETS zelcontract zelstandin zelcontrols ZelPLMBaseLifeCycleCmdWidget)
if(TARGET zelhost AND ZEL_TOOLS)
  list(APPEND ZEL_INSTALLED_TARGETS zelhost)
endif()
install(TARGETS ${ZEL_INSTALLED_TARGETS} EXPORT ZelLifeCycleWidgetTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

# Headers: the contract family by family (as the build's include folders), the host controls,
# and the module's exported headers.
foreach(family ${ZEL_CONTRACT_FAMILIES})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/contract/${family}/
          DESTINATION ${ZEL_INSTALL_INCLUDEDIR}/contract/${family} FILES_MATCHING PATTERN "*.h")
endforeach()
install(FILES ${ZEL_CONTRACT_STAMP_DIR}/ZelContractStamp.h DESTINATION ${ZEL_INSTALL_INCLUDEDIR}/contract/objectmodel)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/controls/
        DESTINATION ${ZEL_INSTALL_INCLUDEDIR}/controls FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${ZEL_MODULE_INTERFACE_DIR}/
        DESTINATION ${ZEL_INSTALL_INCLUDEDIR}/module FILES_MATCHING PATTERN "*.h")

# What the installed zelhost runs with, found from its own folder (tools/zelhost/ZelHostInstallation.cpp).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/webapps/ DESTINATION ${ZEL_INSTALL_DATADIR}/webapps)
install(DIRECTORY ${ZEL_MODULE_RESOURCE_DIR}/ DESTINATION ${ZEL_INSTALL_DATADIR}/resources)
# The page protocol's JSON Schemas, for zelhost's protocol check.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/protocol/ DESTINATION ${ZEL_INSTALL_DATADIR}/protocol)

install(EXPORT ZelLifeCycleWidgetTargets NAMESPACE Zel:: DESTINATION ${ZEL_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ZelLifeCycleWidgetConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ZelLifeCycleWidgetConfig.cmake
  INSTALL_DESTINATION ${ZEL_INSTALL_CMAKEDIR}
  PATH_VARS ZEL_INSTALL_DATADIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ZelLifeCycleWidgetConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ZelLifeCycleWidgetConfig.cmake
              ${PROJECT_BINARY_DIR}/ZelLifeCycleWidgetConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/ZelModule.cmake
        DESTINATION ${ZEL_INSTALL_CMAKEDIR})

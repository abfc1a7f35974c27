# Warning and sanitizer flags shared by every target of the project.
option(BRAVIK_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
option(BRAVIK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(BRAVIK_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)

function(bravik_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wconversion -Wshadow)
  if(BRAVIK_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(BRAVIK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(BRAVIK_SANITIZE_THREAD)
  # Asio's handler memory uses fences, which ThreadSanitizer does not model; g++ warns of each.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  add_link_options(-fsanitize=thread)
endif()

if(WIN32)
  # Every Windows binary carries its compiler runtime: Bravik.dll and the tools
  # import nothing but Windows system DLLs.
  add_link_options(-static-libgcc -static-libstdc++ -static)
  add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)
endif()

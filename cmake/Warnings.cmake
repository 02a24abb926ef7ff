# Shared compile settings for every Lumetra target.
function(lumetra_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
  target_compile_definitions(${target} PRIVATE QT_USE_QSTRINGBUILDER QT_NO_URL_CAST_FROM_STRING)
endfunction()

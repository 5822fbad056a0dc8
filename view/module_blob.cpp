// The window module's bytes, carried inside the executable so that tovra-view stays one file.
// The build names the module's path in VIEW_MODULE_PATH.
asm(".section .rodata\n"
    ".global View_Module_Start\n"
    ".global View_Module_End\n"
    ".balign 64\n"
    "View_Module_Start:\n"
    ".incbin \"" VIEW_MODULE_PATH "\"\n"
    "View_Module_End:\n"
    ".previous\n");

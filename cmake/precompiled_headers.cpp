// The translation unit the shared precompiled headers are built from (see
// quobra_precompiled_headers in QuobraTargets.cmake); it has no code of its own.

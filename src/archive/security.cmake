# Opening archives with their legal statement and password, and protecting
# new ones: the glue between the reader and writer stacks and the crypto and
# legal layers.
quobra_library(quobra_archive_security
  SOURCES archive_opening.cpp archive_protection.cpp
  DEPS quobra_archive quobra_crypto quobra_legal)

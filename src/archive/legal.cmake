# Legal statements: the console question, AcceptedStatements and the text rules.
quobra_library(quobra_legal
  SOURCES legal_statement.cpp
  DEPS quobra_job quobra_util quobra_i18n)

quobra_test(legal_statement_test
  SOURCES legal_statement_test.cpp
  DEPS quobra_legal)

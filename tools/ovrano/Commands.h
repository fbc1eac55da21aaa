// Sub-commands of the ovrano tool. Each gets argv with argv[0] = its own name.
#pragma once

int RunMetaCommand(int argc, char** argv);
int RunCatalogCommand(int argc, char** argv);
int RunPlayCommand(int argc, char** argv);
int RunEventsCommand(int argc, char** argv);
int RunTripsCommand(int argc, char** argv);
int RunExportCommand(int argc, char** argv);

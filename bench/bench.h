#pragma once

// Each benchmark prints one figure per line as "name value unit".
int BenchRender(int argc, char** argv);
int BenchParse(int argc, char** argv);
int BenchFx(int argc, char** argv);
int BenchUi(int argc, char** argv);

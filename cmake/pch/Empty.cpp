// Holds nothing: a target that only makes a precompiled header compiles this.

// Translation unit that carries the project's precompiled header.

# Allocates and fills argv[1] MiB; exits with 1 (MemoryError) when refused.
import sys
b = bytearray(int(sys.argv[1]) << 20)
print(len(b))

with open("HAIFILE.INP") as f:
    numbers = list(map(int, f.read().split()))[1:]
with open("CHAN.OUT", "w") as even:
    print(*[x for x in numbers if x % 2 == 0], file=even)
with open("LE.OUT", "w") as odd:
    print(*[x for x in numbers if x % 2 != 0], file=odd)

// The program's name as the program prints it ("Try trimaze -h for help").
Module['thisProgram'] = 'trimaze';
